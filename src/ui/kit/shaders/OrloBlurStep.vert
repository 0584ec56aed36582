#version 440
// One halving step of the backdrop blur: four taps around each pixel of the smaller picture, set off
// unevenly so that their sum has no grid pattern.
layout(location = 0) in vec4 qt_Vertex;
layout(location = 1) in vec2 qt_MultiTexCoord0;
layout(location = 0) out vec2 tap0;
layout(location = 1) out vec2 tap1;
layout(location = 2) out vec2 tap2;
layout(location = 3) out vec2 tap3;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float xStep;
    float yStep;
};
out gl_PerVertex { vec4 gl_Position; };
void main() {
    vec2 c = qt_MultiTexCoord0;
    tap0 = vec2(c.x + xStep, c.y + yStep * 0.36);
    tap1 = vec2(c.x + xStep * 0.36, c.y - yStep);
    tap2 = vec2(c.x - xStep * 0.36, c.y + yStep);
    tap3 = vec2(c.x - xStep, c.y - yStep * 0.36);
    gl_Position = qt_Matrix * qt_Vertex;
}
