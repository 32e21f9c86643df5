# The Windows packages, made by the `package` target (CPack):
#   velnarod-<version>-windows-x64.zip        unpack and run velnarod.exe
#   velnarod-<version>-windows-x64-setup.exe  NSIS installer for the user alone
#                                             (no administrator): the user's
#                                             programs folder, a Start-menu
#                                             entry, an uninstaller; English or
#                                             Chinese after Windows' language
# Both hold the same files: the program, the DLLs and plugins it needs
# (cmake/WindowsRuntime.cmake), Qt's Chinese translation, the licence notices
# and the folder for the Python that the preview uses.

set(VELNAROD_QT_COPYRIGHT /usr/share/doc/libqt6core6/copyright CACHE FILEPATH
    "Copyright and licence list of the Qt source the DLLs were built from")
set(VELNAROD_GCC_RUNTIME_COPYRIGHT
    /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright CACHE FILEPATH
    "Copyright of the GCC runtime DLLs, with the runtime library exception")
set(VELNAROD_MINGW_COPYRIGHT /usr/share/doc/mingw-w64-x86-64-dev/copyright CACHE FILEPATH
    "Copyright of mingw-w64, winpthreads included")
set(VELNAROD_COMMON_LICENSES /usr/share/common-licenses CACHE PATH "Full licence texts")
# scripts/build-qtkeychain-windows keeps the notices of its source beside the build.
set(VELNAROD_QTKEYCHAIN_COPYRIGHT ${Qt6Keychain_DIR}/../../../copyright CACHE FILEPATH
    "Copyright and licence of the qtkeychain source the DLL was built from")

set(_packaging ${PROJECT_SOURCE_DIR}/packaging/windows)
set(_notices
    ${VELNAROD_COMMON_LICENSES}/LGPL-3 LGPL-3.0.txt
    ${VELNAROD_COMMON_LICENSES}/GPL-3 GPL-3.0.txt
    ${VELNAROD_QT_COPYRIGHT} Qt-copyright.txt
    ${VELNAROD_GCC_RUNTIME_COPYRIGHT} gcc-runtime-copyright.txt
    ${VELNAROD_MINGW_COPYRIGHT} mingw-w64-copyright.txt
    ${_packaging}/third-party-notices.txt README.txt)
if(VELNAROD_SECRET_STORE)
    list(APPEND _notices ${VELNAROD_QTKEYCHAIN_COPYRIGHT} QtKeychain-copyright.txt)
endif()
foreach(file IN LISTS _notices)
    if(IS_ABSOLUTE "${file}" AND NOT EXISTS "${file}")
        message(FATAL_ERROR "${file} is missing: the Windows packages need it (scripts/install-deps --tests)")
    endif()
endforeach()

install(TARGETS velnarod RUNTIME DESTINATION .)
foreach(dll IN LISTS VELNAROD_QT_DLLS)
    install(FILES $<TARGET_FILE:${dll}> DESTINATION .)
endforeach()
install(FILES ${VELNAROD_MINGW_RUNTIME_DLLS} DESTINATION .)
set(_plugins ${VELNAROD_QT_PLUGINS})
while(_plugins)
    list(POP_FRONT _plugins folder plugin)
    install(FILES $<TARGET_FILE:${plugin}> DESTINATION ${folder})
endwhile()
install(FILES ${VELNAROD_QT_QM} DESTINATION translations)
while(_notices)
    list(POP_FRONT _notices from to)
    install(FILES ${from} DESTINATION licenses RENAME ${to})
endwhile()
install(FILES ${_packaging}/python-README.txt DESTINATION python RENAME README.txt)

# Qt's DLLs come unstripped from its Release build; the packages need no
# symbols (our own program is stripped by CPACK_STRIP_FILES).
if(CMAKE_STRIP)
    install(CODE "
        file(GLOB_RECURSE _dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
        foreach(_dll IN LISTS _dlls)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${_dll}\")
        endforeach()")
endif()

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME velnarod)
set(CPACK_PACKAGE_VENDOR Velnarod)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Velnarod - writes Jupyter notebooks for project tasks")
set(CPACK_PACKAGE_FILE_NAME velnarod-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Velnarod)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Velnarod)
set(CPACK_PACKAGE_EXECUTABLES velnarod Velnarod)
set(CPACK_STRIP_FILES ON)
# The installer's name ends in "-setup" (set per generator in this file).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingWindowsGenerator.cmake)

set(CPACK_NSIS_PACKAGE_NAME Velnarod)
set(CPACK_NSIS_DISPLAY_NAME Velnarod)
# Our own installer script (packaging/windows/NSIS.template.in): per user,
# in English and Chinese, and an uninstaller that also takes the Python the
# program set up beside itself.
set(CPACK_MODULE_PATH ${_packaging})
# "%LOCALAPPDATA%\Programs", where Windows keeps programs installed for one
# user; its backslash doubled once more for CPack's own copy of the setting.
set(CPACK_NSIS_INSTALL_ROOT "$LOCALAPPDATA\\\\Programs")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME velnarod.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/icons/velnarod.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/icons/velnarod.ico)
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN velnarod.exe)
# A 64-bit installer (wine64 runs no 32-bit one) with Unicode, for user
# folders such as "C:\Users\学生 张".
set(CPACK_NSIS_DEFINES "Target amd64-unicode")

