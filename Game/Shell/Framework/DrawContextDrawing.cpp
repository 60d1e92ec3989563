// The draw context's drawing operations.
#include "DrawContext.h"

#include "FrameTimers.h"
#include "Ovkit.h"

void DrawContext::drawPicture()
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    easedRect(&x1, &y1, &x2, &y2);
    ovkit::PutGraphStretched(x1, y1, x2, y2, picture, transparent);
}

void DrawContext::drawNumber(int sheet, int value, bool leftAligned)
{
    if (value < 0 || sheet < 0 || sheet >= ImageTable::NumberSheetCount) {
        return;
    }
    NumberSheet const& numbers = images.numberSheets[sheet];
    int const savedLeft = left, savedTop = top;
    int digits = 1;
    for (int rest = value / 10; rest > 0; rest /= 10) {
        ++digits;
    }
    int const unitsLeft = leftAligned ? savedLeft + (digits - 1) * numbers.width : savedLeft;
    int rest = value;
    for (int i = 0; i < digits; ++i, rest /= 10) {
        left = unitsLeft - i * numbers.width;
        top = savedTop;
        right = left + numbers.width;
        bottom = top + numbers.height;
        picture = numbers.digits[rest % 10];
        drawPicture();
    }
    left = savedLeft;
    top = savedTop;
}

void FpsMeter::draw()
{
    context->left = 770;
    context->top = 575;
    for (int& distance : context->slide) {
        distance = 0;
    }
    context->drawNumber(2, static_cast<int>(framesPerSecond), true);
}
