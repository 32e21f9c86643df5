# Libraries for the mingw-w64 cross build. Debian packages no mingw build of
# them, but fmt and nlohmann/json work header-only and GoogleTest builds from
# its sources. The host's /usr/include must never reach the mingw include path
# (its glibc headers would shadow mingw's), so the two header folders are
# reached through links in a folder of their own.

set(VELNAROD_HOST_INCLUDE /usr/include CACHE PATH "Where the host keeps the fmt and nlohmann headers")
set(VELNAROD_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")

set(_velnarod_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_velnarod_headers})
foreach(_dir IN ITEMS fmt nlohmann)
    if(NOT EXISTS ${VELNAROD_HOST_INCLUDE}/${_dir})
        message(FATAL_ERROR "${VELNAROD_HOST_INCLUDE}/${_dir} is missing (scripts/install-deps)")
    endif()
    file(CREATE_LINK ${VELNAROD_HOST_INCLUDE}/${_dir} ${_velnarod_headers}/${_dir} SYMBOLIC)
endforeach()

add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt INTERFACE ${_velnarod_headers})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY=1)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${_velnarod_headers})

if(VELNAROD_BUILD_TESTS)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${VELNAROD_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
