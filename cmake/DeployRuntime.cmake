# Install-time part of the Windows deployment without Qt's tool: copies the DLLs that the
# given programs and plugins import, and what those import in turn, from Qt and from the
# MinGW runtime. Everything else they import is part of Windows; a DLL from elsewhere has
# to be named in the include list (the deployed start test fails until it is).
#
# CMake compares DLL names in lower case. On a case-sensitive host (the cross build) it
# then finds "qt6core.dll" only through the folder of lower-case links that Windows.cmake
# makes; the file copied is the one linked to, under its own name.
#
# With `cmake --install --strip` the DLLs there (plugins included) lose their symbols too:
# MinGW's and Qt's carry debug information that more than doubles the folder.
function(tallivo_deploy_runtime destination)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "STRIP" "EXECUTABLES;MODULES;DIRECTORIES")
    file(GET_RUNTIME_DEPENDENCIES
        RESOLVED_DEPENDENCIES_VAR dlls
        EXECUTABLES ${arg_EXECUTABLES}
        MODULES ${arg_MODULES}
        DIRECTORIES ${arg_DIRECTORIES}
        PRE_INCLUDE_REGEXES "^qt6" "^libstdc\\+\\+-6\\.dll$" "^libgcc_s_seh-1\\.dll$"
            "^libwinpthread-1\\.dll$"
        PRE_EXCLUDE_REGEXES ".")
    foreach(dll IN LISTS dlls)
        get_filename_component(dll "${dll}" REALPATH)
        file(INSTALL DESTINATION "${destination}" TYPE SHARED_LIBRARY FILES "${dll}")
    endforeach()
    if(CMAKE_INSTALL_DO_STRIP AND arg_STRIP)
        file(GLOB_RECURSE shipped "${destination}/*.dll")
        foreach(dll IN LISTS shipped)
            execute_process(COMMAND "${arg_STRIP}" --strip-unneeded "${dll}"
                COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()
endfunction()
