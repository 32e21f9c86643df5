# Packages built by `cmake --build <dir> --target package`: a Debian package
# on Linux, the Windows installer from PackagingWindows.cmake on Windows.

set(CPACK_PACKAGE_NAME velnarod)
set(CPACK_PACKAGE_VENDOR "Velnarod")
set(CPACK_PACKAGE_CONTACT "Velnarod developers <developers@velnarod.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Writes Jupyter notebooks for students' project tasks")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://velnarod.app")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)

if(WIN32)
    # Without the program (a core-only build) there is nothing to ship.
    if(NOT VELNAROD_BUILD_GUI)
        return()
    endif()
    set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
    include(${CMAKE_CURRENT_LIST_DIR}/PackagingWindows.cmake)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    # velnarod_<version>_<architecture>.deb
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION education)
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "The user types a project name and describes the task; Velnarod asks an\n\
OpenAI-compatible chat-completion service to write a Jupyter notebook for\n\
it, and saves it or opens it in Jupyter Notebook. English and Simplified\n\
Chinese.")
    # The libraries the program links come from dpkg-shlibdeps (Qt's network
    # library brings OpenSSL, which its TLS plugin loads); what the program
    # loads by name is listed here.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # For Preview and Check: with Debian's Jupyter, nbclient and kernel the
    # system's own Python serves as it is; without them the program's Python
    # set-up makes a private environment, which needs venv.
    # QtKeychain loads libsecret by name for the system's secret store.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
        "fonts-noto-cjk, qt6-translations-l10n, python3-venv, jupyter-notebook, python3-nbclient, python3-ipykernel, libsecret-1-0")
endif()

include(CPack)
