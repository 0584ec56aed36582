#version 440

layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    // Y'CbCr (as sampled, 0..1) to R'G'B': the stream's matrix and range, offsets in the last column.
    mat4 colorMatrix;
    // Luma texture coordinates to chroma ones (odd sizes round the chroma planes up).
    vec4 chromaScale;
    float qt_Opacity;
};

layout(binding = 1) uniform sampler2D planeY;
layout(binding = 2) uniform sampler2D planeU;
layout(binding = 3) uniform sampler2D planeV;

void main()
{
    vec2 c = texCoord * chromaScale.xy;
    vec4 yuv = vec4(texture(planeY, texCoord).r, texture(planeU, c).r, texture(planeV, c).r, 1.0);
    fragColor = vec4(clamp((colorMatrix * yuv).rgb, 0.0, 1.0), 1.0) * qt_Opacity;
}
