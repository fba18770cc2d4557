// The version line is added by the program: 330 core on desktop GL, 300 es on GLES.
layout(std140) uniform UniformBuffer {
    mat4 viewProjectionMatrix;
    vec3 backgroundColor;
    float _pad0;
    float reflectionUp;
    float reflectionDown;
    int isReflection;
    float _pad1;
};

uniform sampler2D coverTexture;

in vec2 vTexCoord;
in vec2 vLocalPos;
flat in vec4 vInstanceShading;
flat in float vInstanceOpacity;
flat in float vIsReflection;

out vec4 fragColor;

void main()
{
    vec4 texColor = texture(coverTexture, vTexCoord);
    float y = clamp(vLocalPos.y + 0.5, 0.0, 1.0);
    float x = clamp(vLocalPos.x + 0.5, 0.0, 1.0);
    // shading: left top, left bottom, right top, right bottom
    float left = mix(vInstanceShading.y, vInstanceShading.x, y);
    float right = mix(vInstanceShading.w, vInstanceShading.z, y);
    float shading = mix(left, right, x);
    float amount = shading * vInstanceOpacity;
    if (vIsReflection > 0.5)
        amount *= mix(reflectionUp, reflectionDown, vTexCoord.y);
    // A little noise keeps the long fades from banding.
    float rnd = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453);
    amount = clamp(amount + (rnd - 0.5) / 255.0, 0.0, 1.0);
    fragColor = vec4(mix(backgroundColor, texColor.rgb, amount), texColor.a);
}
