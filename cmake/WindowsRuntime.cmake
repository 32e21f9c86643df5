# What our Windows programs need beside them at run time: Qt's DLLs and
# plugins and, with mingw, the compiler's runtime DLLs. The build folder gets
# them next to the programs (bin/), laid out as installed, so that the tests
# run the programs the way users will.

# Programs without Qt carry the C++ runtime inside, so that a test can copy one
# anywhere and start it there. Qt's DLLs use the shared runtime, and a program
# linked with them must use that same one: two C++ runtimes in one process
# would each keep their own heap, exceptions and thread state.
if(MINGW)
    target_link_options(velnarod_options INTERFACE
        $<$<NOT:$<BOOL:$<TARGET_PROPERTY:VELNAROD_SHARED_RUNTIME>>>:-static;-static-libgcc;-static-libstdc++>)
endif()

# Every program gets the manifest: the UTF-8 code page (so that narrow Windows
# calls, ours and the libraries', take UTF-8 paths such as a Chinese user
# folder), per-monitor DPI awareness and common controls 6. Resources in a
# static library would never be linked, hence executables only.
set(VELNAROD_MANIFEST ${CMAKE_BINARY_DIR}/windows/velnarod.manifest)
configure_file(${PROJECT_SOURCE_DIR}/resources/windows/velnarod.manifest.in ${VELNAROD_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/windows/manifest.rc.in
    ${CMAKE_BINARY_DIR}/windows/manifest.rc @ONLY)
target_sources(velnarod_options INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${CMAKE_BINARY_DIR}/windows/manifest.rc>)

function(velnarod_use_shared_runtime target)
    set_property(TARGET ${target} PROPERTY VELNAROD_SHARED_RUNTIME ON)
endfunction()

set(VELNAROD_MINGW_RUNTIME_DLLS)
if(MINGW)
    foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
            OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
            message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
        endif()
        file(REAL_PATH "${found}" found)
        list(APPEND VELNAROD_MINGW_RUNTIME_DLLS ${found})
    endforeach()
endif()

if(NOT VELNAROD_BUILD_GUI)
    return()
endif()

find_package(Qt6 6.4 REQUIRED COMPONENTS Gui Network)
# The program's own DLLs and plugins (folder, then plugin target). HTTPS
# needs a TLS backend: Schannel, which trusts the system's certificate store.
set(VELNAROD_QT_DLLS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network)
if(VELNAROD_SECRET_STORE)
    # QtKeychain, which keeps the API keys in Credential Manager.
    list(APPEND VELNAROD_QT_DLLS Qt6Keychain::Qt6Keychain)
endif()
set(VELNAROD_QT_PLUGINS platforms Qt6::QWindowsIntegrationPlugin
                        styles Qt6::QWindowsVistaStylePlugin
                        tls Qt6::QSchannelBackendPlugin)
# Qt's own texts in Chinese (a .qm file is the same for every platform).
set(VELNAROD_QT_TRANSLATIONS /usr/share/qt6/translations CACHE PATH "Qt's .qm translations")
set(VELNAROD_QT_QM ${VELNAROD_QT_TRANSLATIONS}/qtbase_zh_CN.qm)
if(NOT EXISTS ${VELNAROD_QT_QM})
    message(FATAL_ERROR "${VELNAROD_QT_QM} is missing (qt6-translations-l10n)")
endif()
# The tests' too: QtTest and the platform without a screen.
set(_dlls ${VELNAROD_QT_DLLS})
set(_plugins ${VELNAROD_QT_PLUGINS})
if(VELNAROD_BUILD_TESTS)
    list(APPEND _dlls Qt6::Test)
    list(APPEND _plugins platforms Qt6::QOffscreenIntegrationPlugin)
endif()

set(_bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set(_copy)
foreach(dll IN LISTS _dlls)
    list(APPEND _copy COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${dll}> ${_bin})
endforeach()
foreach(dll IN LISTS VELNAROD_MINGW_RUNTIME_DLLS)
    list(APPEND _copy COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dll} ${_bin})
endforeach()
while(_plugins)
    list(POP_FRONT _plugins folder plugin)
    list(APPEND _copy
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_bin}/${folder}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${plugin}> ${_bin}/${folder})
endwhile()
list(APPEND _copy
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_bin}/translations
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELNAROD_QT_QM} ${_bin}/translations)
add_custom_target(windows_runtime ALL ${_copy}
    COMMENT "Putting Qt's and the compiler's DLLs beside the programs")
