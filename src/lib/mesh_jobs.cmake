# Background mesh jobs: engine-free, linked into the shared library and tested on their own.
find_package(Threads REQUIRED)
add_library(corvane_mesh_jobs STATIC ${CMAKE_CURRENT_LIST_DIR}/mesh_jobs.cpp)
set_target_properties(corvane_mesh_jobs PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(corvane_mesh_jobs PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_mesh_jobs PUBLIC corvane_world Threads::Threads)
