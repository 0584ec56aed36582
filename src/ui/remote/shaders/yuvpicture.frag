#version 440

layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    // Y'CbCr (as sampled, 0..1) to R'G'B': the stream's matrix and range, offsets in the last column.
    mat4 colorMatrix;
    // Luma plane size in texels (xy) and chroma subsampling (zw: 1 or 2 per axis).
    vec4 lumaGeometry;
    // Chroma plane size in texels (xy; odd luma sizes round it up).
    vec4 chromaSize;
    float qt_Opacity;
};

layout(binding = 1) uniform sampler2D planeY;
layout(binding = 2) uniform sampler2D planeU;
layout(binding = 3) uniform sampler2D planeV;

void main()
{
    // Each luma sample has the chroma sample that covers it (as the CPU conversion gives it), and the
    // picture is filtered between luma samples as an RGB picture would be: between the two luma
    // neighbours on each axis, chroma moves on only where they belong to different chroma samples.
    vec2 p = texCoord * lumaGeometry.xy - 0.5;
    vec2 i0 = floor(p);
    vec2 c0 = floor(i0 / lumaGeometry.zw);
    vec2 c1 = floor((i0 + 1.0) / lumaGeometry.zw);
    vec2 c = (c0 + 0.5 + (c1 - c0) * (p - i0)) / chromaSize.xy;
    vec4 yuv = vec4(texture(planeY, texCoord).r, texture(planeU, c).r, texture(planeV, c).r, 1.0);
    fragColor = vec4(clamp((colorMatrix * yuv).rgb, 0.0, 1.0), 1.0) * qt_Opacity;
}
