#version 440
// The layer's picture inside a rounded rectangle the size of the item, with an edge one device pixel
// soft, and nothing outside it.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 maskSize;      // the item's size, in item units
    float cornerRadius; // in item units, at most half the shorter side
    float pixelRatio;   // device pixels per item unit
};
layout(binding = 1) uniform sampler2D source;
void main() {
    vec2 halfSize = maskSize * 0.5;
    vec2 q = abs(qt_TexCoord0 * maskSize - halfSize) - (halfSize - vec2(cornerRadius));
    // Signed distance to the rounded outline: negative inside.
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - cornerRadius;
    float coverage = clamp(0.5 - d * pixelRatio, 0.0, 1.0);
    fragColor = texture(source, qt_TexCoord0) * (coverage * qt_Opacity);
}
