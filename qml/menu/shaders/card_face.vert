#version 440
// A menu card's face: passes the point's place in the card on (the item reaches `spread` beyond
// the card on every side, for the shadow).
layout(location = 0) in vec4 qt_Vertex;
layout(location = 1) in vec2 qt_MultiTexCoord0;
layout(location = 0) out vec2 place;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 frame;
    float spread;
    float radius;
    float ready;
    vec4 painted;
};

void main() {
    place = qt_Vertex.xy - vec2(spread);
    gl_Position = qt_Matrix * qt_Vertex;
}
