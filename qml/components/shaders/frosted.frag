#version 440
// A frosted pane's blur and veil in one small pass: each point is a weighted 6 x 6 texel average
// of the source around it (nine filtered taps, weights 1-2-1 on both axes), and the veil lies over
// it. Drawn at half the source's size, then stretched to the pane.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 texel;
    vec4 veil;
};
layout(binding = 1) uniform sampler2D source;

void main() {
    vec4 sum = vec4(0.0);
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            float weight = (2.0 - abs(float(x))) * (2.0 - abs(float(y)));
            sum += weight * texture(source, qt_TexCoord0 + vec2(float(x), float(y)) * 2.0 * texel);
        }
    }
    vec4 blurred = sum / 16.0;
    fragColor = (blurred * (1.0 - veil.a) + vec4(veil.rgb * veil.a, veil.a)) * qt_Opacity;
}
