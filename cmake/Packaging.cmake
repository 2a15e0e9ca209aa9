# Installation, the Debian package and the Windows deployment step.
include(GNUInstallDirs)

install(TARGETS tallivo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(UNIX AND NOT APPLE)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/tallivo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/tallivo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# windeployqt copies Qt's libraries and plugins (the GIF image plugin among them) next to
# the program. Elsewhere the system's Qt packages provide them, so nothing is deployed.
if(WIN32)
    qt_generate_deploy_app_script(TARGET tallivo OUTPUT_SCRIPT tallivo_deploy_script
        NO_UNSUPPORTED_PLATFORM_ERROR)
    install(SCRIPT ${tallivo_deploy_script})
endif()

set(CPACK_PACKAGE_NAME tallivo)
set(CPACK_PACKAGE_VENDOR "Tallivo")
set(CPACK_PACKAGE_CONTACT "Tallivo developers <tallivo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Scoreboard for a match between two sides, Red and Blue")
set(CPACK_PACKAGE_DESCRIPTION
    "The operator types the match into an entry window, where each side's subtotal, winning bonus and total follow every keystroke, and publishes a large-type breakdown to a borderless audience window on a second monitor.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tallivo)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The shared libraries come from dpkg-shlibdeps. Qt's GIF image plugin and its xcb
# platform plugin ship in libqt6gui6, which that brings in; the audience window's
# "Times New Roman" is served by fontconfig from Liberation Serif. The web view's two Qt
# modules are named as well, as dpkg-shlibdeps would find them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, libqt6httpserver6, libqt6websockets6")
include(CPack)
