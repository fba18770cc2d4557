// The version line is added by the program: 330 core on desktop GL, 300 es on GLES.
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texCoord;
layout(location = 2) in vec4 instanceModel_row0;
layout(location = 3) in vec4 instanceModel_row1;
layout(location = 4) in vec4 instanceModel_row2;
layout(location = 5) in vec4 instanceModel_row3;
layout(location = 6) in vec4 instanceShading1;
layout(location = 7) in float instanceOpacity;
layout(location = 8) in float instanceFlip;

layout(std140) uniform UniformBuffer {
    mat4 viewProjectionMatrix;
    vec3 backgroundColor;
    float _pad0;
    float reflectionUp;
    float reflectionDown;
    int isReflection;
    float _pad1;
};

out vec2 vTexCoord;
out vec2 vLocalPos;
flat out vec4 vInstanceShading;
flat out float vInstanceOpacity;
flat out float vIsReflection;

void main()
{
    mat4 model = mat4(instanceModel_row0, instanceModel_row1, instanceModel_row2, instanceModel_row3);
    vTexCoord = texCoord;
    if (instanceFlip != 0.0)
        vTexCoord.y = 1.0 - texCoord.y;
    vLocalPos = position.xy;
    vInstanceShading = instanceShading1;
    vInstanceOpacity = instanceOpacity;
    vIsReflection = instanceFlip;
    gl_Position = viewProjectionMatrix * model * vec4(position, 1.0);
}
