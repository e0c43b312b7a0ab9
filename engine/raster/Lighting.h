#pragma once
// Light evaluation shared by the vertex stage (flat and Gouraud) and the
// pixel stage (Phong): a list of lights already placed in world space, the
// ambient sum and the viewer's position.
#include <vector>

namespace raster {

// Light types as D3DRMLIGHTTYPE; a parallel point light arrives here already
// turned into a directional light for the visual being lit.
struct LightSource {
    int type = 3;
    float color[3] = {1, 1, 1};
    float position[3] = {0, 0, 0};
    float direction[3] = {0, 0, 1};  // unit, the way the light shines
    float range = 256;
    float attenuation[3] = {1, 0, 0};
    float cosUmbra = 1;     // cos of half the umbra angle: full light inside
    float cosPenumbra = 1;  // cos of half the penumbra angle: no light outside
};

struct MaterialParams {
    float emissive[3] = {0, 0, 0};
    float specular[3] = {0, 0, 0};
    float power = 0;  // 0 = no specular highlight
};

struct LightSet {
    float ambient[3] = {0, 0, 0};
    std::vector<LightSource> lights;
    float eye[3] = {0, 0, 0};  // world position of the camera
    // Mono colour model: light colours count by their luminance only.
    bool mono = false;
    // Lighting off: surfaces show their own colour.
    bool unlit = false;
};

// Diffuse light (ambient included) and specular light reaching a surface
// point p with unit normal n; the caller forms emissive + base * diffuse +
// specular.
void EvaluateLights(const LightSet& set, const MaterialParams& material, const float n[3],
                    const float p[3], float diffuse[3], float specular[3]);

// Luminance of an RGB colour, for the mono model.
inline float Luminance(const float c[3]) {
    return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
}

}  // namespace raster
