# The remote desktop's QML types are registered from their headers; the generated registration
# includes them by file name, so their folders join the include path. The display-awake layer talks
# to the session bus.
find_package(Qt6 REQUIRED COMPONENTS DBus)
if(TARGET ovalin_core)
    target_include_directories(ovalin_core PRIVATE
        ${CMAKE_SOURCE_DIR}/src/remote ${CMAKE_SOURCE_DIR}/src/ui/remote)
    target_link_libraries(ovalin_core PUBLIC Qt6::DBus)
endif()
