// The notice band's and the information bar's texts and counters.
#include "HelpLine.h"

namespace {

char const PlaceHolder[] = "（ここに説明が表示されます）";

}  // namespace

void HelpLine::init(DrawContext* drawContext)
{
    context = drawContext;
    text = PlaceHolder;
}

void HelpLine::setText(char const* newText)
{
    text = newText != nullptr ? newText : "";
    shown = text.empty() ? 0 : 1;
}

void HelpLine::tick()
{
    --pulse;
    if (pulse <= 0) {
        pulse = 120;
    }
}

void InfoBar::init(DrawContext* drawContext)
{
    context = drawContext;
    text = PlaceHolder;
}

void InfoBar::setText(char const* newText, bool permanent)
{
    text = newText != nullptr ? newText : "";
    if (!permanent && !text.empty()) {
        displayTimer = 600;
    }
}
