# Windows builds: where the DLLs that tallivo.exe needs come from, and in a cross build the
# Wine set-up that runs the tests and the installed program.

# Qt's DLLs, and for MinGW its C++ runtime (libstdc++, libgcc_s, winpthread).
set(TALLIVO_WINDOWS_DLL_DIRS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
if(MINGW)
    # A MinGW on Windows keeps its DLLs beside the compiler; a cross compiler names them.
    if(NOT CMAKE_CROSSCOMPILING)
        get_filename_component(compiler_dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
        list(APPEND TALLIVO_WINDOWS_DLL_DIRS "${compiler_dir}")
    endif()
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${dll}
            OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(IS_ABSOLUTE "${found}" AND EXISTS "${found}")
            get_filename_component(found "${found}" REALPATH)
            get_filename_component(found "${found}" DIRECTORY)
            list(APPEND TALLIVO_WINDOWS_DLL_DIRS "${found}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES TALLIVO_WINDOWS_DLL_DIRS)

    # What a process needs from itself on MinGW's runtime (the reason is in the file),
    # linked into every program made from here on, the tests alike.
    add_library(tallivo_mingw_runtime INTERFACE)
    target_sources(tallivo_mingw_runtime INTERFACE
        "${CMAKE_CURRENT_LIST_DIR}/../system/MinGWRuntime.cpp")
    target_link_libraries(tallivo_mingw_runtime INTERFACE Qt6::Core)
    link_libraries(tallivo_mingw_runtime)
endif()

if(NOT CMAKE_CROSSCOMPILING)
    return()
endif()

# Every test program, and the installed tallivo.exe, runs under Wine through wine-run.sh,
# with its own prefix in the build tree.
find_program(TALLIVO_WINE wine REQUIRED)
find_program(TALLIVO_WINESERVER wineserver REQUIRED)
set(TALLIVO_WINEPREFIX "${CMAKE_BINARY_DIR}/wine")
set(TALLIVO_WINEPATH "")
foreach(dir ${TALLIVO_WINDOWS_DLL_DIRS})
    string(REPLACE "/" "\\" dir "Z:${dir}")
    list(APPEND TALLIVO_WINEPATH "${dir}")
endforeach()

# CMake looks DLLs up by their lower-case names (DeployRuntime.cmake); on this host's
# case-sensitive file system it finds Qt's through links named so.
set(lower_case_dlls "${CMAKE_BINARY_DIR}/dll-lower-case")
file(REMOVE_RECURSE "${lower_case_dlls}")
file(MAKE_DIRECTORY "${lower_case_dlls}")
file(GLOB qt_dlls "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}/*.dll")
foreach(dll ${qt_dlls})
    get_filename_component(name "${dll}" NAME)
    string(TOLOWER "${name}" name)
    file(CREATE_LINK "${dll}" "${lower_case_dlls}/${name}" SYMBOLIC)
endforeach()
list(PREPEND TALLIVO_WINDOWS_DLL_DIRS "${lower_case_dlls}")

# Qt on Windows draws with plain FreeType on the offscreen platform and substitutes no
# font: "Times New Roman" is found only as the one serif face in this folder, Debian's
# metric-compatible Liberation Serif. A wider folder would let it fall on another face.
file(GLOB serif_faces /usr/share/fonts/truetype/liberation2/LiberationSerif-*.ttf)
if(NOT serif_faces)
    message(FATAL_ERROR "Liberation Serif (fonts-liberation2) is needed by the tests under Wine")
endif()
file(COPY ${serif_faces} DESTINATION "${CMAKE_BINARY_DIR}/fonts")
string(REPLACE "/" "\\" TALLIVO_WINE_FONTDIR "Z:${CMAKE_BINARY_DIR}/fonts")
configure_file("${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in" "${CMAKE_BINARY_DIR}/wine-run.sh" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run.sh")
