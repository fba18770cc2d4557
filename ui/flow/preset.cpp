/*
 * Holds the built-in looks as plain rows of floats and picks one by flow type. The rows are filled
 * by position, so moving a field in Preset silently gives each following number another meaning.
 */
#include "preset.h"

#include <cstring>

static_assert(sizeof(Preset) == Preset::fieldCount * sizeof(float), "Preset must stay 21 packed floats");

std::array<float, Preset::fieldCount> Preset::values() const
{
    // The copy relies on the size check above: without padding, animationStep lands at index 0 and
    // zoom at index 20.
    std::array<float, fieldCount> out;
    std::memcpy(out.data(), this, sizeof(Preset));
    return out;
}

// step, speedUp, stepMax, fadeOut, rotSpeed, light, viewAdd, viewDecay, maxAngle,
// cfX, cfY, cfZ, cfRX, cfRY, cfRZ, rotation, xDist, centerDist, zDist, yDist, zoom
const Preset presetClassic = {0.08f, 1.5f, 0.1f, 2.f, 1.5f, 3.f, 0.08f, 0.08f, 30.f,
                              0.f, -0.2f, -7.f, 0.f, 0.f, 0.f, -40.f, 0.18f, 1.f, 0.1f, 0.f, 22.f};
// Cards face forward and barely overlap: the first neighbour sits at x = 0.2 + 1.1 = 1.3, the
// second at 2.4.
const Preset presetStripe = {0.08f, 1.5f, 0.1f, 6.f, 1.5f, 4.f, 0.08f, 0.08f, 30.f,
                             0.f, -0.2f, -7.f, 0.f, 0.f, 0.f, 0.f, 1.1f, 0.2f, 0.01f, 0.f, 22.f};
const Preset presetOverlappedStripe = {0.08f, 1.5f, 0.1f, 2.f, 1.5f, 3.f, 0.08f, 0.08f, 30.f,
                                       0.f, -0.2f, -7.f, 0.f, 0.f, 0.f, 0.f, 0.18f, 1.f, 0.1f, 0.f, 22.f};
const Preset presetModern = {0.08f, 1.5f, 0.1f, 3.f, 1.5f, 3.f, 0.01f, 0.02f, 20.f,
                             0.f, 0.f, -8.f, 15.f, 0.f, 0.f, -50.f, 0.18f, 1.f, 0.1f, 0.f, 30.f};
// The yDistance of 0.1 lowers cards on both sides, offsets 2 and -2 both to y = -0.2.
const Preset presetRoulette = {0.08f, 1.5f, 0.1f, 2.5f, 1.5f, 3.f, 0.08f, 0.08f, 5.f,
                               0.f, -0.2f, -7.f, 0.f, 0.f, 0.f, -50.f, 0.18f, 1.f, 0.1f, 0.1f, 22.f};

const Preset &presetForFlowType(int flowType)
{
    switch (flowType) {
    case Zimbrel::Stripe:
        return presetStripe;
    case Zimbrel::OverlappedStripe:
        return presetOverlappedStripe;
    case Zimbrel::Modern:
        return presetModern;
    case Zimbrel::Roulette:
        return presetRoulette;
    default:
        return presetClassic;
    }
}
