// The drawing of the battle's damage popups and hit particles.
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "BattleEffects.h"
#include "BlendModes.h"
#include "DrawContext.h"
#include "WorldMath.h"

namespace {

struct Bright {
    int red, green, blue;
};

// Picks the colour by type, then by remaining life. The limits differ at exactly 30: type 1 still
// has its first colour there, type 0 already its second. Other types and sub-kinds come out white.
Bright PopupColor(DamagePopup const& popup)
{
    if (popup.type == 1) {
        return popup.life >= 30 ? Bright{0, 200, 0} : Bright{25, 255, 100};
    }
    if (popup.type == 0) {
        bool const fresh = popup.life > 30;
        switch (popup.subKind) {
        case 0:
            return fresh ? Bright{255, 255, 255} : Bright{180, 180, 180};
        case 1:
            return fresh ? Bright{255, 100, 100} : Bright{255, 50, 50};
        case 2:
            return fresh ? Bright{140, 140, 255} : Bright{100, 100, 255};
        default:
            break;
        }
    }
    return {255, 255, 255};
}

void PlainBlend()
{
    ovkit::SetBlendModeParam(BlendNone, 0);
    ovkit::SetBrightColor(255, 255, 255);
}

}  // namespace

void DamagePopupList::draw()
{
    if (draw_ == nullptr || digits_ == nullptr) {
        return;
    }
    int const digitWidth = 12, digitHeight = 16, largeWidth = 18, largeHeight = 24, digitStep = 17;
    for (DamagePopup const& popup : popups_) {
        int const left = popup.x + draw_->screenOffsetX;
        int const baseLine = popup.y + draw_->screenOffsetY + 20;
        // digitTop starts from this line and takes the digit's place and the popup's life, so
        // digits of one number can stand at different heights.
        int const topLine = baseLine - Rise;
        Bright const color = PopupColor(popup);
        ovkit::SetBrightColor(color.red, color.green, color.blue);
        // The last 7.5 of life fades out: a life of 3 gives alpha 102.
        if (popup.life <= 7.5) {
            ovkit::SetBlendModeParam(BlendAlpha, cutToInt(popup.life * 255 / 7.5));
        } else {
            ovkit::SetBlendModeParam(BlendNone, 0);
        }
        int const width = popup.large != 0 ? largeWidth : digitWidth;
        int const height = popup.large != 0 ? largeHeight : digitHeight;
        // The sign is not drawn. Widening comes before taking the magnitude, so the lowest int
        // does not overflow.
        long long const magnitude = std::llabs(static_cast<long long>(popup.value));
        int x = left;
        long long power = 1000000000;
        bool leading = true;
        for (int place = 9; place >= 0; --place, power /= 10) {
            int const digit = static_cast<int>(magnitude / power % 10);
            // Zeros are skipped until the first other digit, but the units place is kept. 305
            // draws three digits, at left, left + 17 and left + 34; 0 draws one.
            leading = leading && digit == 0 && place > 0;
            if (leading) {
                continue;
            }
            int const top = digitTop(topLine, popup.life, place);
            // A type 0 popup of value 0 shows the miss picture where its single digit would be.
            if (place == 0 && popup.type == 0 && popup.value == 0) {
                ovkit::PutGraphStretched(x, top, x + 80, top + 32, miss_, 1);
            } else {
                ovkit::PutGraphStretched(x, top, x + width, top + height, digits_->digits[digit], 1);
            }
            x += digitStep;
        }
        PlainBlend();
    }
}

void BattleParticleList::draw()
{
    if (draw_ == nullptr) {
        return;
    }
    for (BattleParticle const& particle : particles_) {
        double const x = cutToInt(particle.x + draw_->screenOffsetX);
        double const y = cutToInt(particle.y + draw_->screenOffsetY);
        double const length = particle.lifeLength;
        // Grows from 0 to the full scale as life runs out: length 40, life 10 and scale 2 give
        // 1.5, at a quarter turn. lifeLength divides here, so it must not be 0.
        double const grow = (length - particle.life) * particle.scale / length;
        double const angle = 2 * std::numbers::pi * particle.life / length;
        double const wave = triangleWave(cutToInt(particle.life), particle.lifeLength);
        ovkit::SetBlendModeParam(BlendAdd, cutToInt(wave * 200));
        ovkit::SetBrightColor(particle.red, particle.green, particle.blue);
        // Kind 2 draws one picture. Kind 3 replaces the strength set above and draws two, at 3 and
        // 5 times the size. Other kinds draw nothing.
        if (particle.kind == 2) {
            draw_->drawRotatedPicture(x, y, grow, grow, angle, hit_, true, false);
        } else if (particle.kind == 3) {
            ovkit::SetBlendModeParam(BlendAdd, cutToInt(155 * wave));
            draw_->drawRotatedPicture(x, y, 3 * grow, 3 * grow, angle, burst_, true, false);
            draw_->drawRotatedPicture(x, y, 5 * grow, 5 * grow, angle, burst_, true, false);
        }
    }
    PlainBlend();
}
