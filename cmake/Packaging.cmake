# Installation, the Debian package and the Windows deployment step.
include(GNUInstallDirs)

install(TARGETS tallivo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(UNIX AND NOT APPLE)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/tallivo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/tallivo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# On Windows the installed folder is the program as shipped: tallivo.exe with every DLL and
# plugin it loads (the GIF pictures and, since the program links Qt SQL, the SQLite
# driver among them). Qt's deployment tool (windeployqt, from Qt Tools) gathers them where
# Qt has it; without it (the cross build's Qt) CMake's own resolver, reading the imports
# with the toolchain's objdump, finds the DLLs. Elsewhere the system's Qt packages provide
# Qt's libraries and plugins: nothing is deployed.
if(WIN32)
    find_program(TALLIVO_WINDEPLOYQT windeployqt HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
endif()
if(WIN32 AND (TARGET Qt6::windeployqt OR TALLIVO_WINDEPLOYQT))
    qt_generate_deploy_app_script(TARGET tallivo FILENAME_VARIABLE tallivo_deploy_script
        NO_UNSUPPORTED_PLATFORM_ERROR)
    install(SCRIPT ${tallivo_deploy_script})
elseif(WIN32)
    # The plugins the program loads: the platforms (windows, offscreen), the GIF pictures,
    # the show's JPEG slides, the native style, and the SQLite driver once Qt Sql is part of
    # the build. Qt finds
    # them in folders named by type beside tallivo.exe.
    set(plugins "")
    foreach(plugin QWindowsIntegrationPlugin QOffscreenIntegrationPlugin QGifPlugin QJpegPlugin
            QWindowsVistaStylePlugin QSQLiteDriverPlugin)
        if(TARGET Qt6::${plugin})
            get_target_property(type Qt6::${plugin} QT_PLUGIN_TYPE)
            install(IMPORTED_RUNTIME_ARTIFACTS Qt6::${plugin}
                LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR}/${type})
            list(APPEND plugins "$<TARGET_FILE:Qt6::${plugin}>")
        endif()
    endforeach()
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/deploy-runtime.cmake CONTENT "
include([[${CMAKE_CURRENT_LIST_DIR}/DeployRuntime.cmake]])
set(plugins [[${plugins}]])
set(directories [[${TALLIVO_WINDOWS_DLL_DIRS}]])
tallivo_deploy_runtime(\"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\"
    EXECUTABLES [[$<TARGET_FILE:tallivo>]] MODULES \${plugins} DIRECTORIES \${directories}
    STRIP [[${CMAKE_STRIP}]])
")
    install(SCRIPT ${CMAKE_BINARY_DIR}/deploy-runtime.cmake)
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
# "Times New Roman" is served by fontconfig from Liberation Serif. The reports print in
# Liberation Sans, with DejaVu Sans for the scripts it lacks and Symbola's outline emoji,
# which the PDF writer embeds (a colour emoji font's bitmaps print blank). Qt SQL's drivers are
# plugins, which shlibdeps cannot see: SQLite keeps the results, PostgreSQL is for
# several stations sharing one store. The web view's transport (Boost.Beast, header-only)
# is compiled in and needs no package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-liberation2, fonts-dejavu-core, fonts-symbola, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql")
include(CPack)
