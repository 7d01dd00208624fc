# The version is set once, as NOMARI_VERSION's default in config/settings.cmake;
# package.json repeats it for npm and must say the same.
#   cmake -DSOURCE_DIR=<repository> -P package_version.cmake
file(STRINGS "${SOURCE_DIR}/config/settings.cmake" version_line REGEX "^set\\(NOMARI_VERSION \"[^\"]*\"")
if(NOT version_line MATCHES "^set\\(NOMARI_VERSION \"([^\"]*)\"")
    message(FATAL_ERROR "config/settings.cmake has no set(NOMARI_VERSION \"x.y.z\" ...) line")
endif()
set(cmake_version "${CMAKE_MATCH_1}")

file(READ "${SOURCE_DIR}/package.json" package)
string(JSON package_version ERROR_VARIABLE json_error GET "${package}" version)
if(json_error)
    message(FATAL_ERROR "package.json: ${json_error}")
endif()

if(NOT package_version STREQUAL cmake_version)
    message(FATAL_ERROR "package.json says version ${package_version}, config/settings.cmake says ${cmake_version}")
endif()
message(STATUS "version ${cmake_version} in both")
