// The save and load screen.
#include "SceenSaveFileSelect.h"

#include <algorithm>
#include <cstdio>

#include "BlendModes.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceVunDungeon.h"
#include "MainScreenPlace.h"
#include "MainWorld.h"
#include "Ovkit.h"
#include "SceenRegions.h"

namespace {

// Lists the ten save slots with a summary beside them, and writes the running game to one or takes
// it from one, depending on the screen's id. Opening reads the slots' files into records, and the
// list, the summary and a load all work from those copies, not from the disk. The tick turns hover
// into the summary's slot, the decide event hands the hovered row's slot to saving or loading, and
// draw lays the rows out anew each frame. Setup must run first, since it makes the records the
// rows point into.
constexpr int LayerImage = 1;
constexpr int LoadPanelImage = 36;
constexpr int SavePanelImage = 37;
constexpr int SlotImage = 50;
constexpr int HoveredLoadImage = 51;
constexpr int HoveredSaveImage = 53;
constexpr int LastUsedImage = 127;
constexpr int DigitSheet = 3;
constexpr int AutoSaveIndex = 9;
constexpr int FadeFrames = 30;
constexpr int FiguresLeft = 458;
constexpr int FiguresTop = 201;
// A slot whose file is there but cannot be read now, in its row and its
// summary: no empty slot, and the file is still the player's.
constexpr char Unreadable[] = "データを読み込めません";
constexpr char UnreadableKept[] = "（ファイルは残っています）";

// Calls f with each member entry of the formed parties 1-24, in party and
// member order.
template <typename F>
void forEachFiguredMember(GadgetFilePlayer const& record, F f)
{
    for (int party = 1; party < GuildPartyCount; ++party) {
        GuildParty const& p = record.parties[party];
        if (p.inUse != 1) {
            continue;
        }
        // An entry of 0 is an empty place. figureCount and drawMemberFigures both walk the parties
        // through here, so the count that sets the row spacing matches the cells filled.
        for (int const member : p.members) {
            if (member != 0) {
                f(member);
            }
        }
    }
}

void drawText(DrawContext& context, int x, int y, char const* text, int red, int green, int blue)
{
    context.left = x;
    context.top = y;
    context.textColor = ovkit::PackColorCode(red, green, blue);
    context.edgeColor = ovkit::PackColorCode(0, 0, 0);
    context.drawString(19, text, false, 1.0);
}

void drawStripAt(DrawContext& context, int x, int y, int strip)
{
    context.left = x;
    context.top = y;
    context.drawStrip(strip);
}

}  // namespace

void SceenSaveFileSelect::setup(int id, GameApplication* application)
{
    bindState(id, application);
    slots_ = std::make_unique<GadgetFilePlayer[]>(SlotCount);
    // There is one region more than there are slots: min() gives region 10 slot 9, so its record
    // pointer stays within the array. The pointers go straight into slots_, which must not be
    // replaced without binding them again.
    for (int i = 0; i < RegionCount; ++i) {
        regions_[i].slot = std::min(i, SlotCount - 1);
        regions_[i].record = &slots_[regions_[i].slot];
        regions_[i].owner = id;
    }
}

bool SceenSaveFileSelect::saving() const { return state_->id == SceenIdSave; }

GadgetFilePlayer const& SceenSaveFileSelect::slotRecord(int index) const { return slots_[index]; }

void SceenSaveFileSelect::onOpen()
{
    // Read before startOpen changes the state: a screen reopened while it was still closing makes
    // no opening sound.
    bool const wasClosing = state().closing != 0;
    startOpen(FadeFrames);
    if (!wasClosing) {
        app_->sound.playSe(28);
    }
    summarySlot_ = 0;
    // Reread every opening: the list shows what is on disk.
    bool unreadable[SlotCount];
    // Files are numbered from FirstSlot and records from 0, so file n goes to index n - 1. The
    // results wait in a local array because the flags are handed out by region.slot, and the last
    // region shares slot 9's.
    for (int n = GadgetFilePlayer::FirstSlot; n <= GadgetFilePlayer::LastSlot; ++n) {
        unreadable[n - 1] = slots_[n - 1].readSlot(n) == GadgetFileBase::ReadResult::Unreadable;
    }
    for (SceenSaveFileSelectMouseTarget& region : regions_) {
        region.reset();
        region.unreadable = unreadable[region.slot];
    }
}

void SceenSaveFileSelect::onClose()
{
    startClose(FadeFrames);
    app_->sound.playSe(29);
}

bool SceenSaveFileSelect::update(int event)
{
    SceenState& s = state();
    if (event == SceenEventTick) {
        if (s.inputOn != 0) {
            int const entered = hoverRegions(*app_, regions_, RegionCount);
            // Only a result of 0 or more changes the summary, so it stays on the last row entered
            // when the pointer moves off the list.
            if (entered >= 0) {
                summarySlot_ = regions_[entered].slot;
            }
        }
    } else if (event == SceenEventDecide) {
        for (int i = 0; i < RegionCount; ++i) {
            // The auto-save row is refused for saving only; it can still be loaded. The break
            // below lets one click act on one slot at most.
            if (regions_[i].hovered == 0 || (saving() && i == AutoSaveIndex)) {
                continue;
            }
            if (saving()) {
                saveToSlot(regions_[i].slot);
            } else {
                loadFromSlot(regions_[i].slot);
            }
            break;
        }
    } else if (event == SceenEventCancel) {
        onClose();
    }
    return true;
}

void SceenSaveFileSelect::saveToSlot(int index)
{
    // The first save's explanation; refused once played in this game. Asked
    // again every frame until answered, and refused then.
    app_->events.play(8538, true, true, false);
    // Only 0, the confirm screen's Yes, goes on; any other result leaves with the player's record
    // untouched.
    if (askConfirm("このファイルにセーブしますか？", -1, -1) != 0) {
        return;
    }
    GadgetFilePlayer& player = app_->player;
    std::int32_t const before = player.saveSlot();
    // Set before the write, so the record already holds its new number when saveToSlotAsked runs.
    // This number counts from 1 while lastSaveSlot counts from 0: the third row gives 3 here and 2
    // there.
    player.saveSlot() = index + 1;
    // A failed write has told the player why; it must not pass for a save:
    // the slot is not marked, the old number stays and the list stays up.
    if (!player.saveToSlotAsked(index + 1)) {
        player.saveSlot() = before;
        return;
    }
    // Has to come before saveSystemFile, or the mark beside the last used row would not reach the
    // file.
    app_->system.lastSaveSlot = index;
    app_->saveSystemFile();
    onClose();
    app_->sound.playSe(46);
}

void SceenSaveFileSelect::loadFromSlot(int index)
{
    GadgetFilePlayer const& slot = slots_[index];
    // A record without play frames holds no game to load: sound 29 answers the click and no
    // question is asked.
    if (slot.gameValues[GadgetFilePlayer::PlayFramesValue] < 1) {
        app_->sound.playSe(29);
        return;
    }
    if (askConfirm("このファイルをロードしますか？", -1, -1) != 0) {
        return;
    }
    GadgetFilePlayer& player = app_->player;
    // The whole record is copied first, so the resets and name tables below work on the loaded
    // game. The lines that change player must stay below this one, or the copy would overwrite
    // them.
    player = slot;
    app_->sceens[SceenIdTitle].closeRequest = 1;
    app_->sceens[SceenIdMain].openRequest = 1;
    onClose();
    app_->logs.clear();
    app_->dungeon.generateMaps();
    app_->helpLine.shown = 0;
    InterfaceBasePlayer rules(*app_);
    rules.resetAllParties(false);
    for (int party = 0; party < GuildPartyCount; ++party) {
        rules.resetPartyActivity(party);
    }
    // The maps are not saved: this second generation is the one that stays,
    // and the one the world reads.
    main_.world().makeMaps();
    player.gameFlags[155 - 8] = 1;  // the main screen starts its music anew
    app_->sound.playSe(46);
    player.mainScreenMode() = 0;
    // Written after the copy, which brought in whatever number the record held. The slot chosen
    // counts: index 9, the auto-save row, gives 10.
    player.saveSlot() = index + 1;
    rules.applyClassNameToTable();
    rules.applyPartyNamesToTable();
}

void SceenSaveFileSelect::draw()
{
    SceenState& s = state();
    DrawContext& context = app_->draw;
    double const position = fadePosition(s);
    // Doubling the factor brings the layer to its full strength halfway through the fade: at 0.25
    // the alpha is 50, from 0.5 on it is 100.
    double const d = std::min(1.0, 2 * s.alphaFactor);
    setEasing(context, s);
    int const x0 = context.easedOffset(position, -400, true) + 60;

    ovkit::SetBlendModeParam(BlendAlpha, static_cast<int>(d * 100));
    context.picture = context.imageGraph(LayerImage);
    context.transparent = 1;
    context.setRect(0, 0, 800, 600);
    int const layerSlides[4] = {400, 0, -400, 0};
    for (int edge = 0; edge < 4; ++edge) {
        context.slide[edge] = layerSlides[edge];
        context.slideHalving[edge] = 1;
    }
    context.drawPicture();
    setEasing(context, s);

    drawBackdrop(s.alphaFactor, true);

    // The panel is opaque through the fades too.
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    // The load panel's size serves both images, so a save panel of another size would be stretched
    // to it. Centring in 570 rather than 600 puts the panel 15 pixels above the middle.
    int const width = context.imageWidth(LoadPanelImage);
    int const height = context.imageHeight(LoadPanelImage);
    context.picture = context.imageGraph(saving() ? SavePanelImage : LoadPanelImage);
    int const left = (800 - width) / 2;
    int const top = (570 - height) / 2;
    context.setRect(left, top, left + width, top + height);
    context.slide[0] = -width;
    context.slide[2] = -width;
    context.slideHalving[0] = 1;
    context.slideHalving[2] = 1;
    context.drawPicture();
    setEasing(context, s);

    app_->infoBar.setText(saving() ? "記録するファイルを選択してください。" : "読み込むファイルを選択してください。");

    for (int i = 0; i < SlotCount; ++i) {
        SceenSaveFileSelectMouseTarget& region = regions_[i];
        // Rows are 42 high at a pitch of 44, which leaves 2 pixels between them; slot 9 spans 491
        // to 533. x0 moves with the fade and takes the rows along, so the rectangles are set every
        // frame.
        region.setRect(x0 + 20, 95 + 44 * i, x0 + 370, 137 + 44 * i);
        showRegion(region);
        int const hovered = saving() ? HoveredSaveImage : HoveredLoadImage;
        region.picture = context.imageGraph(region.hovered != 0 ? hovered : SlotImage);
    }
    drawSlotSummary(x0, summarySlot_);
    for (SceenSaveFileSelectMouseTarget& region : regions_) {
        drawRegionWithGlow(*app_, region, s.frameCounter);
        if (region.hovered != 0) {
            ovkit::SetBlendModeParam(BlendAlpha, 255);
        }
    }
    app_->infoBar.draw();
}

void SceenSaveFileSelect::drawSlotSummary(int listLeft, int index)
{
    DrawContext& context = app_->draw;
    GadgetFilePlayer const& slot = slots_[index];
    // Tested before the play time, so that a file that could not be read is not shown as an empty
    // slot.
    if (regions_[index].unreadable) {
        drawText(context, 520, 304, Unreadable, 255, 160, 160);
        drawText(context, 520, 330, UnreadableKept, 255, 160, 160);
        return;
    }
    if (slot.gameValues[GadgetFilePlayer::PlayFramesValue] / 60 == 0) {
        drawStripAt(context, 520, 300, 35);
        return;
    }
    char text[80];
    // The precision caps the name at 49 bytes. In UTF-8 the fixed text adds 15 and the terminator
    // 1, so at most 65 of the 80 bytes are used.
    std::snprintf(text, sizeof text, "ギルド『%.49s』", slot.guildName);
    drawText(context, listLeft + 470, 139, text, 255, 255, 255);
    drawText(context, listLeft + 470, 170, "最大到達階数", 255, 255, 255);
    std::string const floor = InterfaceVunDungeon::floorLabel(slot.gameValues[(1120 - 1008) / 4]);
    drawText(context, listLeft + 610, 170, floor.c_str(), 255, 200, 0);
    drawMemberFigures(slot, listLeft + FiguresLeft, FiguresTop);
}

int SceenSaveFileSelect::figureCount(GadgetFilePlayer const& record)
{
    int count = 0;
    forEachFiguredMember(record, [&count](int) { ++count; });
    // The floor of one row also protects figureRowSpacing, whose divisor would be 0 for a count
    // below 7.
    return std::max(FiguresPerRow, count);
}

// Integer division counts full rows only. Up to 55 figures there are at most seven, and 264 / 7 =
// 37 is capped at 36; 56 figures give 264 / 8 = 33, and 70 give 26.
int SceenSaveFileSelect::figureRowSpacing(int count) { return std::min(36, 264 / (count / FiguresPerRow)); }

void SceenSaveFileSelect::drawMemberFigures(GadgetFilePlayer const& record, int left, int top)
{
    DrawContext& context = app_->draw;
    int const spacing = figureRowSpacing(figureCount(record));
    // One of four steps, each held for 10 frames: frame 25 gives step 2 and frame 40 starts over
    // at 0.
    int const step = state().frameCounter / 10 % 4;
    int n = 0;
    forEachFiguredMember(record, [&](int member) {
        // The operators share one precedence and go from left to right: figure 9 stands in column
        // 2 of row 1, at left + 80 and top + spacing.
        int const x = left + n % FiguresPerRow * 40;
        int const y = top + n / FiguresPerRow * spacing;
        // Counted before the picture test, so a member without a picture leaves its cell empty and
        // the others keep their places.
        ++n;
        int const picture = app_->characters.dotGraph(member, 3, step);
        if (picture <= 0) {
            return;
        }
        // Twice the figure's size, standing on the bottom of a 48 x 64 cell.
        CharacterRecord const& character = app_->characters.records[member];
        int const w = character.spriteWidth;
        int const h = character.spriteHeight;
        context.picture = picture;
        context.transparent = 1;
        // A 16 x 24 sprite becomes 32 x 48 and lands 8 right of and 16 below the cell's corner,
        // its lower edge at y + 64. The cells are 48 wide at a pitch of 40, so neighbouring cells
        // overlap by 8.
        int const left = x + 24 - w;
        int const top = y + 2 * (32 - h);
        context.setRect(left, top, left + 2 * w, top + 2 * h);
        context.drawPicture();
    });
}

void SceenSaveFileSelectMouseTarget::draw(GameApplication* app)
{
    DrawContext& context = app->draw;
    if (!prepareDraw(context, 255, 255, 255)) {
        return;
    }
    int const x = left;
    int const y = top;
    context.picture = picture;
    context.transparent = 1;
    context.setRect(x, y, x + 350, y + 42);
    context.drawPicture();
    ovkit::SetBrightColor(255, 255, 255);
    if (slot == app->system.lastSaveSlot) {
        context.left = x - 15;
        context.top = y + 5;
        context.drawImage(LastUsedImage);
    }
    drawStripAt(context, x + 15, y + 8, 34);
    // Slots 0-9 take the strips 37-46. Strip 47 is already used between the hours and the minutes,
    // so the run has no room for another slot.
    drawStripAt(context, x + 45, y + 8, 37 + slot);
    // While saving, this row shows only its label, since update() refuses it; neither a read
    // failure nor a play time is told. When loading it is drawn like the others.
    if (owner == SceenIdSave && slot == AutoSaveIndex) {
        drawText(context, x + 100, y + 12, "オートセーブ領域です", 144, 144, 255);
        return;
    }
    if (unreadable) {
        drawText(context, x + 80, y + 12, Unreadable, 255, 160, 160);
        return;
    }
    // Play frames become whole seconds; with fewer than 60 frames the row gets strip 35 and no
    // time, as the summary does.
    int const s = record->gameValues[GadgetFilePlayer::PlayFramesValue] / 60;
    if (s == 0) {
        drawStripAt(context, x + 80, y + 8, 35);
        return;
    }
    drawStripAt(context, x + 80, y + 8, 29);
    context.left = x + 255;
    context.top = y + 8;
    context.drawNumber(DigitSheet, std::min(999, s / 3600));
    drawStripAt(context, x + 270, y + 8, 47);
    // 7384 seconds show 2 hours, then 7384 % 3600 = 184 and 184 / 60 = 3 minutes. Below 10 a zero
    // is drawn first and the digit moves 20 to the right, giving 03.
    int const minutes = s % 3600 / 60;
    context.left = x + 285;
    if (minutes < 10) {
        context.drawNumber(DigitSheet, 0, true);
        context.left = x + 305;
    }
    context.drawNumber(DigitSheet, minutes, true);
}
