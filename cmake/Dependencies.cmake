# Third-party packages. On Linux they come from the distribution; on Windows
# from the Qt installer and vcpkg (see README).

if(CMAKE_CROSSCOMPILING AND MINGW)
    # The mingw cross build (cmake/toolchains) takes its libraries from the
    # host's packages; cmake/CrossDependencies.cmake says how.
    include(${CMAKE_CURRENT_LIST_DIR}/CrossDependencies.cmake)
else()
    find_package(fmt REQUIRED)
    find_package(nlohmann_json 3.10 REQUIRED)
endif()

if(VELNAROD_BUILD_GUI)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Network)
    if(VELNAROD_SECRET_STORE)
        # Debian's qtkeychain-qt6-dev; for Windows scripts/build-qtkeychain-windows.
        find_package(Qt6Keychain REQUIRED)
    endif()
    if(VELNAROD_BUILD_TESTS)
        find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
    endif()
endif()

if(VELNAROD_BUILD_TESTS AND NOT (CMAKE_CROSSCOMPILING AND MINGW))
    find_package(GTest REQUIRED)
endif()

if(VELNAROD_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
