#ifndef PRESET_H
#define PRESET_H

#include <array>

// The 21 numbers that shape a cover flow, copied by value; the field order is the
// record's index order (see fieldCount and values()).
struct Preset {
    float animationStep;
    float animationSpeedUp;
    float animationStepMax;
    float fadeOutDist;
    float rotationSpeed;
    float lightStrength;
    float viewRotateAdd;
    float viewRotateDecay;
    float maxAngle;
    float cfX;
    float cfY;
    float cfZ;
    float cfRX;
    float cfRY;
    float cfRZ;
    float rotation;
    float xDistance;
    float centerDistance;
    float zDistance;
    float yDistance;
    float zoom;

    static constexpr int fieldCount = 21;
    std::array<float, fieldCount> values() const;
};

namespace Zimbrel {
// Stored as FLOW_TYPE_GL; Custom means the eleven custom keys apply.
enum FlowType {
    Classic = 0,
    Stripe = 1,
    OverlappedStripe = 2,
    Modern = 3,
    Roulette = 4,
    CustomFlow = 5,
};
} // namespace Zimbrel

extern const Preset presetClassic;
extern const Preset presetStripe;
extern const Preset presetOverlappedStripe;
extern const Preset presetModern;
extern const Preset presetRoulette;

// The built-in preset of a flow type 0-4; Classic for any other number.
const Preset &presetForFlowType(int flowType);

#endif
