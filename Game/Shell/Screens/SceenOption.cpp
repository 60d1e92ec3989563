// The option screen.
#include "SceenOption.h"

#include <algorithm>
#include <string>

#include "BlendModes.h"
#include "GameApplication.h"
#include "Ovkit.h"
#include "SceenRegions.h"

namespace {

// Edits the settings held in the application's GadgetFileSystem through a grid of mouse regions.
// Column 0 of a row is its caption and column k + 1 its choice k; RowTable gives the texts and
// field() the setting behind the row. draw() places the regions through layOut(), the tick finds
// the hovered ones, and decide() writes the choice straight into the setting, which the next
// layOut() reads back to light the cell. Changes stay in memory until cancelling saves them.
constexpr int OptionPanelImage = 120;
constexpr int VolumeCells = 10;
constexpr int DefaultsRow = 9;
constexpr int LeaveRow = 10;

struct Cell {
    char const* label;
    char const* help;
};

struct Row {
    char const* caption;
    char const* help;
    int cellCount;  // 0: the volume row's ten cells, or none
    int step;       // from one cell's left to the next
    int width;
    Cell cells[3];
};

// Indexed by row number, which must agree with the cases of field(), the volume rows 0 and 1, and
// DefaultsRow. The order of the cells matters too, since a cell's index is the value stored. A row
// with a null caption is not shown.
Row const RowTable[SceenOption::Rows] = {
    {"ＢＧＭボリューム", "ＢＧＭの音量を調整します。", 0, 22, 20, {}},
    {"ＳＥボリューム", "ＳＥ(効果音)の音量を調整します。", 0, 22, 20, {}},
    {nullptr, nullptr, 0, 0, 0, {}},
    {"メッセージウェイト",
     "イベントメッセージの表示方法を調整します。",
     2,
     112,
     110,
     {{"normal", "流れるようにメッセージを表示します。"}, {"fast", "一度見たメッセージは、一瞬で表示されます。"}}},
    {"ゲームスピード",
     "ゲームスピードを調整します。",
     3,
     72,
     70,
     {{"slow", "ゆっくりゲームを進行します。"},
      {"half", "標準のゲームスピードです。"},
      {"fast", "ゲーム進行を最高速にします。<br>マシンスペックに不安がある場合はご注意ください。"}}},
    {"バックグラウンド進行",
     "メニュー選択時にゲーム進行を止めるかを調整します。",
     2,
     92,
     90,
     {{"limit", "メニュー選択時はゲーム進行を止めます。"},
      {"unlimited", "メニュー選択時でもゲームが止まりません。<br>ゲームに慣れたらぜひこれに設定しましょう。"}}},
    {"マップエフェクト",
     "マップエフェクトの量を調整します。<br>マシンスペックに不安がある際に調整してください。",
     3,
     72,
     70,
     {{"all", "マップエフェクトをすべて表示します。<br>マップスペックに不安がある場合は、調整してください。"},
      {"half", "マップエフェクトを半分にします。"},
      {"none", "マップエフェクトをカットします。"}}},
    {"消音モードのタイプ",
     "消音モード(Ｆ６キー)を使用した際、<br>効果音をどうするかを調整します。",
     3,
     72,
     70,
     {{"all", "ミュートではすべてを消します。"},
      {"se", "ミュートでもＳＥは演奏します。"},
      {"vo", "ミュートでも効果ボイスは演奏します。"}}},
    {"オートセーブ",
     "現在使用中のセーブファイルと専用ファイルに自動保存します。",
     2,
     112,
     110,
     {{"off", "自動保存しません。"}, {"on", "自動保存します。"}}},
    {"デフォルト設定に戻す", "設定をデフォルトに戻します。", 0, 0, 0, {}},
    {nullptr, nullptr, 0, 0, 0, {}},
};

bool isVolumeRow(int row) { return row == 0 || row == 1; }

// The sound of choosing cell k of a row whose value is current: 34 below
// it; 33 for cell 1 otherwise, even when it is the current one.
void playChoiceSound(SoundTable& sound, int k, int current)
{
    // Cell 2 or higher makes no sound unless it lies below the current value: going from 0 to 2 is
    // silent, from 2 to 0 plays 34.
    if (k < current) {
        sound.playSe(34);
    } else if (k == 1) {
        sound.playSe(33);
    }
}

}  // namespace

// Gives a pointer into system, so the caller reads and writes the setting in place. Null marks a
// row without a setting, which decide() and layOut() take as having no choice cells.
std::int32_t* SceenOption::field(GadgetFileSystem& system, int row)
{
    switch (row) {
    case 0:
        return &system.bgmVolume;
    case 1:
        return &system.seVolume;
    case 3:
        return &system.option200;
    case 4:
        return &system.option204;
    case 5:
        return &system.option208;
    case 6:
        return &system.option188;
    case 7:
        return &system.muteType;
    case 8:
        return &system.autoSave;
    default:
        return nullptr;
    }
}

void SceenOption::onOpen()
{
    SceenState& s = state();
    bool const wasClosing = s.closing != 0;
    startOpen(30);
    if (!wasClosing) {
        app_->sound.playSe(28);
    }
    s.openFlash = 10;
    // The regions stay hidden until layOut() shows them in the first draw. Columns that a row does
    // not use are never shown after this.
    for (auto& row : grid_) {
        for (PartsOfMouseTarget& region : row) {
            region.reset();
            region.shown = 0;
        }
    }
}

void SceenOption::onClose() { startClose(30); }

bool SceenOption::update(int event)
{
    switch (event) {
    case SceenEventTick:
        // Cleared first, so the help goes away once the mouse leaves. If several regions are
        // hovered, the last in row and column order sets the text.
        app_->infoBar.setText("");
        for (auto& row : grid_) {
            hoverRegions(*app_, row, Columns);
            for (PartsOfMouseTarget const& region : row) {
                if (region.hovered != 0) {
                    app_->infoBar.setText(region.texts[0].c_str());
                }
            }
        }
        break;
    case SceenEventDecide:
        decide();
        break;
    case SceenEventCancel:
        // The one place in this screen where the settings are saved; decide() changes them in
        // memory.
        app_->system.save();
        onClose();
        break;
    default:
        break;
    }
    return true;
}

// Works on the hover flags as the last tick left them. The rows are walked to the end even after a
// hit, and the defaults row has no setting, so its turn ends at the null check.
void SceenOption::decide()
{
    GadgetFileSystem& system = app_->system;
    for (int r = 0; r < Rows; ++r) {
        if (r == DefaultsRow && grid_[r][0].hovered != 0) {
            // Keys and mute included; nothing is written and the music keeps its volume.
            system.setDefaults();
        }
        if (r == LeaveRow && grid_[r][0].hovered != 0) {
            update(SceenEventCancel);
        }
        std::int32_t* const value = field(system, r);
        if (value == nullptr) {
            continue;
        }
        for (int c = 1; c < Columns; ++c) {
            if (grid_[r][c].hovered == 0) {
                continue;
            }
            // Column 0 is the caption, so the choice is one less than the column.
            int const k = c - 1;
            if (isVolumeRow(r)) {
                // The sound compares the choice with the old value, so it must come before the
                // store. Volumes are compared in tens: a volume of 75 counts as 7, and choosing
                // cell 4 plays 34 and stores 40.
                playChoiceSound(app_->sound, k, *value / 10);
                *value = std::clamp(10 * k, 0, 100);
                if (r == 0) {
                    system.bgmCrossfade = 0;
                    // Takes no volume as an argument, so the new value has to be in the settings
                    // before this call.
                    app_->sound.applyBgmVolume();
                } else {
                    app_->sound.playSe(31);
                }
            } else {
                playChoiceSound(app_->sound, k, *value);
                *value = k;
            }
        }
    }
}

// Runs in each draw with the panel's corner, so positions, texts and the lit cell follow the
// settings as they now stand, after a return to defaults as well.
void SceenOption::layOut(int x, int y)
{
    GadgetFileSystem& system = app_->system;
    int const base = x + 260;
    for (int r = 0; r < Rows; ++r) {
        Row const& row = RowTable[r];
        // The two volume rows sit 35 lower than the spacing of the others would put them: they are
        // at y + 90 and y + 130, and row 3 follows at y + 175. Row 2 has no caption and takes no
        // visible place.
        int const top = r < 2 ? y + 90 + 40 * r : y + 55 + 40 * r;
        PartsOfMouseTarget& caption = grid_[r][0];
        caption.setRect(x + 30, top, x + 255, top + 32);
        caption.captionX = 10;
        caption.captionY = 6;
        if (r == DefaultsRow) {
            caption.setRect(x + 130, top + 10, x + 405, top + 42);
            caption.captionX = 30;
        }
        if (row.caption == nullptr) {
            caption.shown = 0;
            continue;
        }
        showRegion(caption);
        caption.caption = row.caption;
        caption.setTexts(row.help);

        std::int32_t* const value = field(system, r);
        // The defaults row stops here: it has a caption to click but no cells.
        if (value == nullptr) {
            continue;
        }
        bool const volume = isVolumeRow(r);
        int const cells = volume ? VolumeCells : row.cellCount;
        // Integer division lights the cell of the ten below: a volume of 75 lights cell 7. The
        // other rows store the cell index itself.
        int const current = volume ? *value / 10 : *value;
        for (int k = 0; k < cells; ++k) {
            PartsOfMouseTarget& cell = grid_[r][k + 1];
            showRegion(cell);
            int const left = volume ? base + 22 * k : (r == 5 && k == 1 ? base + 95 : base + 3 + row.step * k);
            // The second cell of row 5 is widened from 90 to 130. Its left edge, base + 95, is
            // what the table's step gives as well: 3 + 92.
            int const width = volume ? row.width : (r == 5 && k == 1 ? 130 : row.width);
            cell.setRect(left, top, left + width, top + 32);
            cell.captionX = volume ? 3 : 13;
            cell.captionY = 6;
            if (volume) {
                cell.caption = std::to_string(k);
            } else {
                cell.caption = row.cells[k].label;
                cell.setTexts(row.cells[k].help);
            }
            // The cell that matches the setting is undimmed and coloured; the rest are dimmed and
            // white. Both are set each time, so a cell chosen earlier loses its mark.
            cell.dimmed = k == current ? 0 : 1;
            cell.captionColor = k == current ? ovkit::PackColorCode(55, 255, 255) : ovkit::PackColorCode(255, 255, 255);
        }
    }
}

void SceenOption::draw()
{
    SceenState& s = state();
    DrawContext& context = app_->draw;
    context.easingFrame = 0;
    context.easingLength = 0;
    for (int& slide : context.slide) {
        slide = 0;
    }
    drawBackdrop(s.alphaFactor, true);
    s.alphaFactor = 1;
    drawBackdrop(s.alphaFactor, true);

    int x = 0, y = 0;
    centred(context, OptionPanelImage, &x, &y);
    drawOpenFlash(context, s, OptionPanelImage, x, y, x + context.imageWidth(OptionPanelImage), y + context.imageHeight(OptionPanelImage));

    ovkit::SetBrightColor(255, 255, 255);
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    context.picture = context.imageGraph(OptionPanelImage);
    context.setRect(x, y, x + 500, y + 500);
    context.drawPictureGlow();

    ovkit::SetBlendModeParam(BlendNone, 200);
    // Placed before the regions are drawn, so this frame shows the present settings. The
    // rectangles stay in grid_ for the next tick's hover test.
    layOut(x, y);
    for (auto& row : grid_) {
        for (PartsOfMouseTarget& region : row) {
            drawRegionWithGlow(*app_, region, s.frameCounter);
        }
    }
    app_->infoBar.draw();
}
