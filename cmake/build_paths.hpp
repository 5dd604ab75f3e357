// Where a test, benchmark or tool finds the build's folders and programs at run time. A CMake file
// names them (dm_build_paths in cmake/build_paths.cmake: DM_SOURCE_DIR, DM_SHOT_DIR, ...) and each
// such macro reads dm_build_path("<name>"), defined in a source generated for that one program. The
// paths stay out of the compile lines, so objects are byte for byte the same in every checkout and
// the compiler cache shares them between clones in different folders. Included by the build
// (-include) into every source of a target that uses them.
#pragma once

// The value CMake gave `name` for this program; "" for a name it did not give.
const char* dm_build_path(const char* name) noexcept;
