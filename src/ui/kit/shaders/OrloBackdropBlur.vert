#version 440
// The glass surface's rectangle; the coordinate runs 0..1 across it.
layout(location = 0) in vec4 qt_Vertex;
layout(location = 1) in vec2 qt_MultiTexCoord0;
layout(location = 0) out vec2 coord;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 sourceRect;
    vec4 outline;
    vec4 underlay;
    vec2 itemSize;
    float cornerRadius;
    float weight1;
    float weight2;
    float weight3;
    float weight4;
    float weight5;
};
out gl_PerVertex { vec4 gl_Position; };
void main() {
    coord = qt_MultiTexCoord0;
    gl_Position = qt_Matrix * qt_Vertex;
}
