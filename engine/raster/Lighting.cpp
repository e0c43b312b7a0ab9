/*
 * Sums the light reaching a surface point. Diffuse starts at the ambient colour, and each light
 * adds its colour times n . l times a distance and spot factor. Specular adds a Blinn-Phong
 * highlight, and only when the material has a positive power and a positive specular channel.
 * Directional lights use the reversed shine direction. Point and spot lights use the normalised
 * vector to their position, are skipped beyond range, and are scaled by the reciprocal of the
 * quadratic attenuation in distance.
 */
#include "engine/raster/Lighting.h"

#include <cmath>

namespace raster {
namespace {

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Blinn-Phong highlight: (n . h)^power with h halfway between the direction
// to the light and the direction to the viewer.
float Highlight(const float n[3], const float toLight[3], const float toEye[3], float power) {
    float h[3] = {toLight[0] + toEye[0], toLight[1] + toEye[1], toLight[2] + toEye[2]};
    float len = std::sqrt(Dot(h, h));
    // Light and eye directions that are exactly opposite give a zero half vector, and returning 0
    // avoids a division by zero.
    if (len <= 0) return 0;
    float nh = Dot(n, h) / len;
    // This also keeps pow away from a negative base, which gives NaN for fractional powers.
    if (nh <= 0) return 0;
    return std::pow(nh, power);
}

}  // namespace

void EvaluateLights(const LightSet& set, const MaterialParams& material, const float n[3],
                    const float p[3], float diffuse[3], float specular[3]) {
    diffuse[0] = set.ambient[0];
    diffuse[1] = set.ambient[1];
    diffuse[2] = set.ambient[2];
    specular[0] = specular[1] = specular[2] = 0;
    // Without a possible highlight, the eye vector and the per-light pow are skipped entirely.
    const bool wantSpecular = material.power > 0 &&
                              (material.specular[0] > 0 || material.specular[1] > 0 ||
                               material.specular[2] > 0);
    float toEye[3] = {0, 0, 0};
    if (wantSpecular) {
        toEye[0] = set.eye[0] - p[0];
        toEye[1] = set.eye[1] - p[1];
        toEye[2] = set.eye[2] - p[2];
        float len = std::sqrt(Dot(toEye, toEye));
        if (len > 0) {
            toEye[0] /= len;
            toEye[1] /= len;
            toEye[2] /= len;
        }
    }
    for (const LightSource& l : set.lights) {
        float toLight[3];
        float scale = 1;
        if (l.type == 3) {  // directional
            toLight[0] = -l.direction[0];
            toLight[1] = -l.direction[1];
            toLight[2] = -l.direction[2];
        } else {  // point or spot
            toLight[0] = l.position[0] - p[0];
            toLight[1] = l.position[1] - p[1];
            toLight[2] = l.position[2] - p[2];
            float d = std::sqrt(Dot(toLight, toLight));
            if (d > l.range) continue;
            if (d > 0) {
                toLight[0] /= d;
                toLight[1] /= d;
                toLight[2] /= d;
            }
            float att = l.attenuation[0] + l.attenuation[1] * d + l.attenuation[2] * d * d;
            // A non-positive sum, such as attenuation {0, 0, 0}, leaves the light unscaled instead
            // of dividing by zero.
            scale = att > 0 ? 1.0f / att : 1.0f;
            if (l.type == 2) {  // spot: full inside the umbra, fading to the penumbra
                // c is the cosine between the shine direction and the light-to-point direction.
                // For example, cosPenumbra 0.8, cosUmbra 0.9 and c 0.85 give scale *= 0.5.
                float c = -Dot(toLight, l.direction);
                if (c <= l.cosPenumbra) continue;
                if (c < l.cosUmbra) {
                    float span = l.cosUmbra - l.cosPenumbra;
                    scale *= span > 0 ? (c - l.cosPenumbra) / span : 0.0f;
                }
            }
        }
        float nl = Dot(n, toLight);
        // A light behind the surface adds neither diffuse nor highlight.
        if (nl <= 0) continue;
        float k = nl * scale;
        diffuse[0] += l.color[0] * k;
        diffuse[1] += l.color[1] * k;
        diffuse[2] += l.color[2] * k;
        if (wantSpecular) {
            float s = Highlight(n, toLight, toEye, material.power) * scale;
            specular[0] += l.color[0] * material.specular[0] * s;
            specular[1] += l.color[1] * material.specular[1] * s;
            specular[2] += l.color[2] * material.specular[2] * s;
        }
    }
    if (set.mono) {
        float d = Luminance(diffuse), s = Luminance(specular);
        diffuse[0] = diffuse[1] = diffuse[2] = d;
        specular[0] = specular[1] = specular[2] = s;
    }
}

}  // namespace raster
