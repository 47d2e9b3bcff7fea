#version 440
// A menu card's face in one pass, the same shader for every card and no layer of its own: the
// card's rounded frame (size `frame`, corner `radius`, the edge smoothed over one pixel) holds the
// picture where it is `painted` (its place in the card, aspect kept) once it is `ready`, white
// until then; under it lies the card's shadow, black at 0.15 over the frame, fading out over
// `spread` beyond it.
layout(location = 0) in vec2 place;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 frame;
    float spread;
    float radius;
    float ready;
    vec4 painted;
};
layout(binding = 1) uniform sampler2D source;

void main() {
    // Signed distance to the rounded frame: negative inside.
    vec2 halfFrame = frame * 0.5;
    float r = min(radius, min(halfFrame.x, halfFrame.y));
    vec2 q = abs(place - halfFrame) - (halfFrame - vec2(r));
    float distance = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    float coverage = clamp(0.5 - distance, 0.0, 1.0);

    vec2 at = (place - painted.xy) / max(painted.zw, vec2(1.0));
    vec2 within = step(vec2(0.0), at) * step(at, vec2(1.0));
    vec4 picture = mix(vec4(1.0), texture(source, at) * (within.x * within.y), ready) * coverage;

    float fade = spread > 0.0 ? 1.0 - smoothstep(0.0, spread, distance) : step(distance, 0.0);
    vec4 shadow = vec4(0.0, 0.0, 0.0, 0.15 * fade);
    fragColor = (picture + shadow * (1.0 - picture.a)) * qt_Opacity;
}
