#version 440
// One glass surface's part of the shared blurred picture, five successive halvings of the backdrop
// mixed by the weights the blur's radius gives them: sourceRect is where the surface lies in the
// picture (0..1), outline the rounded rectangle it is cut to (in the surface's pixels), underlay the
// screen's background laid under the picture (premultiplied).
layout(location = 0) in vec2 coord;
layout(location = 0) out vec4 fragColor;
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
layout(binding = 1) uniform sampler2D source1;
layout(binding = 2) uniform sampler2D source2;
layout(binding = 3) uniform sampler2D source3;
layout(binding = 4) uniform sampler2D source4;
layout(binding = 5) uniform sampler2D source5;
void main() {
    vec2 p = coord * itemSize;
    vec2 half_ = outline.zw * 0.5;
    float r = min(cornerRadius, min(half_.x, half_.y));
    vec2 q = abs(p - (outline.xy + half_)) - half_ + vec2(r);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    float coverage = clamp(0.5 - d, 0.0, 1.0);
    vec2 at = sourceRect.xy + coord * sourceRect.zw;
    vec4 blurred = texture(source1, at) * weight1 + texture(source2, at) * weight2 + texture(source3, at) * weight3
                   + texture(source4, at) * weight4 + texture(source5, at) * weight5;
    fragColor = (blurred + underlay * (1.0 - blurred.a)) * (coverage * qt_Opacity);
}
