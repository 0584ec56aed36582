# The remote desktop's QML types are registered from their headers; the generated registration
# includes them by file name, so their folders join the include path. The display-awake layer talks
# to the session bus.
find_package(Qt6 REQUIRED COMPONENTS DBus)
if(TARGET ovalin_core)
    target_include_directories(ovalin_core PRIVATE
        ${CMAKE_SOURCE_DIR}/src/remote ${CMAKE_SOURCE_DIR}/src/ui/remote)
    target_link_libraries(ovalin_core PUBLIC Qt6::DBus)
endif()

# The remote picture's Y'CbCr-to-RGB shader, converted at build time for every graphics backend.
find_package(Qt6 REQUIRED COMPONENTS ShaderTools)
if(TARGET ovalin_core)
    qt_add_shaders(ovalin_core "ovalin_remote_shaders"
        BATCHABLE
        PREFIX "/ovalin/remote"
        BASE ${CMAKE_SOURCE_DIR}/src/ui/remote/shaders
        FILES
            ${CMAKE_SOURCE_DIR}/src/ui/remote/shaders/yuvpicture.vert
            ${CMAKE_SOURCE_DIR}/src/ui/remote/shaders/yuvpicture.frag)
endif()
