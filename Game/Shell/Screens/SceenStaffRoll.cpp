// The staff roll.
#include "SceenStaffRoll.h"

#include <cstdio>

#include "GameApplication.h"
#include "GuildMember.h"
#include "Ovkit.h"

namespace {

// Scrolls the credits, the parties' battle counters and a closing line up the screen, then ends by
// itself. Each draw advances the scroll and lays the roll out again from its top in one running y,
// handed from section to section. Lines coming into view steer the rest: the counters' heading
// speeds up the scroll and starts a music fade, a member's name can bring in the next piece, and
// the closing line starts the count to the end. A later tick then closes the screen.
constexpr int LogoImage = 131;
constexpr int HeadingFont = 27;
constexpr int NameFont = 26;
constexpr int GroupFont = 9;
constexpr int CounterFont = 1;
constexpr int LineHeight = 50;
constexpr int TopLimit = -50;
constexpr int BottomLimit = 650;
constexpr int ClosingLineStop = 300;
constexpr int EndFrames = 900;
constexpr int StatisticsBgm = 24;
constexpr int UnnamedCharacter = 62;

enum class Kind { Heading, Name, Group, GapLong, GapShort, Empty };

// The text is null for the kinds that draw nothing, the gaps and the empty entries.
struct Credit {
    Kind kind;
    char const* text;
};

// CreditCount has to match the list: a missing entry would be zero-filled, which makes it a
// Heading with a null text, not a gap. A list that is too long does not compile.
Credit const Credits[SceenStaffRoll::CreditCount] = {
    {Kind::Heading, "企画・監督"},
    {Kind::Name, "vun2開発チーム"},
    {Kind::Group, "ゲームデザイン班"},
    {Kind::GapLong, nullptr},
    {Kind::Heading, "ゲームプログラム"},
    {Kind::Name, "画面・ルール担当"},
    {Kind::Group, "ゲーム班"},
    {Kind::GapShort, nullptr},
    {Kind::Heading, "エンジンプログラム"},
    {Kind::Name, "Ovkitエンジン担当"},
    {Kind::Group, "エンジン班"},
    {Kind::GapShort, nullptr},
    {Kind::Heading, "グラフィック"},
    {Kind::Name, "キャラクター・背景担当"},
    {Kind::Group, "デザイン班"},
    {Kind::GapShort, nullptr},
    {Kind::Heading, "シナリオ"},
    {Kind::Name, "イベント・テキスト担当"},
    {Kind::Group, "シナリオ班"},
    {Kind::GapShort, nullptr},
    {Kind::Heading, "サウンド"},
    {Kind::Name, "音楽・効果音担当"},
    {Kind::Group, "サウンド班"},
    {Kind::GapShort, nullptr},
    {Kind::Heading, "テストプレイ"},
    {Kind::Name, "動作確認担当"},
    {Kind::Group, "テスト班"},
    {Kind::GapShort, nullptr},
    {Kind::Empty, nullptr},
    {Kind::Empty, nullptr},
    {Kind::Empty, nullptr},
    {Kind::Empty, nullptr},
    {Kind::Empty, nullptr},
    {Kind::Empty, nullptr},
    {Kind::Empty, nullptr},
    {Kind::Empty, nullptr},
    {Kind::Empty, nullptr},
    {Kind::Empty, nullptr},
    {Kind::Heading, "使用フォント"},
    {Kind::Name, "梅ゴシック"},
    {Kind::Group, "梅フォントの作者のみなさま"},
    {Kind::GapShort, nullptr},
    {Kind::Heading, "制作"},
    {Kind::Name, "vun2開発チーム"},
    {Kind::GapLong, nullptr},
};

// A member's battle counters: label, offset in the member record, column.
struct Counter {
    // Null marks an empty cell; drawParties tests it before it uses the offset.
    char const* label;
    std::size_t offset;
    int x;
};

Counter const CounterRows[4][2] = {
    {{"撃破数", GuildMember::Kills, 50}, {"戦闘不能", GuildMember::KnockOuts, 400}},
    {{"防衛回数", GuildMember::Defences, 50}, {nullptr, 0, 0}},
    {{"クリティカル", GuildMember::Criticals, 50}, {"グレイズ", GuildMember::Grazes, 400}},
    {{"アイテム入手", GuildMember::CommonFinds, 50}, {"レア入手数", GuildMember::RareFinds, 400}},
};
constexpr int ValueOffset = 150;  // from a label to its value

}  // namespace

void SceenStaffRoll::onOpen()
{
    startOpen(120);
    // The progress of an earlier run is put back, so the roll starts from its top. A step_ of 1
    // also readies the fade at the counters' heading.
    endFlag_ = 0;
    scroll_ = 0;
    fading_ = 0;
    switched_ = 0;
    endCounter_ = 0;
    step_ = 1;
    app_->sound.playSe(32);
    for (int n : {8, 9, 10}) {
        app_->sound.loadBgm(n);
    }
}

bool SceenStaffRoll::update(int event)
{
    if (event != SceenEventTick) {
        return false;
    }
    // Comes on top of the step draw() adds: 10 counts are 5 more pixels a tick.
    if (app_->input.isButtonHeld(true)) {
        scroll_ += 10;
    }
    if (app_->input.isButtonHeld(false)) {
        // Takes back the step draw() adds, so the roll stands still while this button is held, at
        // either speed.
        scroll_ -= step_;
    }
    // draw() only sets the flag once the closing count has run out; the closing itself is left to
    // the tick.
    if (endFlag_ != 0) {
        onClose();
        return false;
    }
    return true;
}

bool SceenStaffRoll::line(int x, int y, int font, char const* text)
{
    // A line is in view when its top or its bottom lies strictly between the limits: y from -99 to
    // 649 draws, -100 and 650 do not. Callers take the result as their cue, so other limits would
    // also shift the music changes and the end.
    auto const inside = [](int v) { return v > TopLimit && v < BottomLimit; };
    if (!inside(y) && !inside(y + LineHeight)) {
        return false;
    }
    DrawContext& context = app_->draw;
    context.left = x;
    context.top = y;
    context.drawString(font, text, false, 1.0);
    ++linesDrawn_;
    return true;
}

void SceenStaffRoll::startFade()
{
    fading_ = 1;
    // Begins at the volume the player has set, so the fade starts without a jump. A second call
    // during a fade would start it over from there.
    fadeVolume_ = app_->sound.volumeFromPercent(app_->system.bgmVolume, true);
}

void SceenStaffRoll::stepFade()
{
    if (fading_ == 0) {
        return;
    }
    // One unit a draw, down to 0 and held there while fading_ stays set: a fade from 200 takes 200
    // draws.
    fadeVolume_ = fadeVolume_ > 0 ? fadeVolume_ - 1 : 0;
    SoundTable const& sound = app_->sound;
    // currentBgm indexes the table, so a value outside it, or 0, is kept from the lookup; the
    // volume still counts down.
    if (sound.currentBgm >= 1 && sound.currentBgm < SoundTable::BgmSlotCount) {
        ovkit::ChangeSoundHandleVolume(fadeVolume_, sound.bgm[sound.currentBgm].handle);
    }
}

void SceenStaffRoll::drawCredits(int& y)
{
    // y moves on whether or not a line was drawn, so each entry keeps its place in the roll. A
    // heading, a name, a group and a short gap take 50 + 65 + 35 + 35 = 185 pixels, or 370 draws
    // at step 1.
    for (Credit const& credit : Credits) {
        switch (credit.kind) {
        case Kind::Heading:
            line(50, y, HeadingFont, credit.text);
            y += 50;
            break;
        case Kind::Name:
            line(50, y, NameFont, credit.text);
            y += 65;
            break;
        case Kind::Group:
            line(50, y, GroupFont, credit.text);
            y += 35;
            break;
        case Kind::GapLong:
            y += 140;
            break;
        case Kind::GapShort:
            y += 35;
            break;
        case Kind::Empty:
            break;
        }
    }
}

void SceenStaffRoll::drawParties(int& y)
{
    GadgetFilePlayer const& player = app_->player;
    for (int k = 1; k < GuildPartyCount; ++k) {
        GuildParty const& party = player.parties[k];
        // A formed party with no members is left out too, or its heading would stand alone.
        bool hasMember = false;
        for (std::int32_t m : party.members) {
            hasMember = hasMember || m != 0;
        }
        // The formed flag, not the status word, which every load sets to 1.
        if (party.inUse != 1 || !hasMember) {
            continue;
        }
        line(50, y, HeadingFont, app_->parties.records[k].name.c_str());
        y += 60;
        for (std::int32_t m : party.members) {
            // Member ids come from the save file.
            if (m <= 0 || m >= GuildMemberCount) {
                continue;
            }
            // The unnamed character and ids past the character table get an empty name. That line
            // still counts as drawn, so the music can change on it. In the condition below line()
            // has to stay first, or the names of parties other than 1 and 2 would not be drawn.
            char const* name = m != UnnamedCharacter && m < CharacterTable::Count ? app_->characters.records[m].name.c_str() : "";
            // Once: the closing line's fade must not be undone by a member
            // line still on screen above it.
            if (line(50, y, GroupFont, name) && (k == 1 || k == 2) && fading_ != 0 && switched_ == 0) {
                // fading_ is cleared along with the change, or stepFade would go on lowering the
                // new piece's volume.
                app_->sound.changeBgm(StatisticsBgm, 0, true, true);
                fading_ = 0;
                switched_ = 1;
            }
            y += 35;
            // The first row adds nothing and the others 30 each: with the 35 after the name and
            // the 40 after the rows, a member takes 35 + 90 + 40 = 165 pixels.
            for (int r = 0; r < 4; ++r) {
                y += r > 0 ? 30 : 0;
                for (Counter const& counter : CounterRows[r]) {
                    if (counter.label == nullptr) {
                        continue;
                    }
                    char value[16];
                    // A colon, up to 11 characters of a 32-bit int and the terminator make 13,
                    // which fits the 16 bytes.
                    std::snprintf(value, sizeof value, ":%d", static_cast<int>(guildMemberInt(player, m, counter.offset)));
                    line(counter.x, y, CounterFont, counter.label);
                    line(counter.x + ValueOffset, y, CounterFont, value);
                }
            }
            y += 40;
        }
        y += 60;
    }
}

void SceenStaffRoll::draw()
{
    DrawContext& context = app_->draw;
    // The context is shared with the other screens, so any easing and slides left in it are
    // cleared before the logo is drawn.
    context.easingFrame = 0;
    context.easingLength = 0;
    for (int& slide : context.slide) {
        slide = 0;
    }
    context.textColor = ovkit::PackColorCode(255, 255, 255);
    context.edgeColor = ovkit::PackColorCode(0, 0, 0);
    linesDrawn_ = 0;
    // The roll moves by draws: half a pixel each at step 1, one and a half at step 3. An extra
    // draw in a frame would speed it up, and the fade and the closing count as well.
    scroll_ += step_;
    int const half = scroll_ / 2;

    context.picture = context.imageGraph(LogoImage);
    context.left = 50;
    // The logo starts at the lower edge of a screen 600 high, and the credits at 1100, which is
    // 100 above the logo's own lower edge. The same half moves both, so they stay together.
    context.top = 600 - half;
    context.right = 750;
    context.bottom = 1200 - half;
    context.drawPicture();

    int y = 1100 - half;
    drawCredits(y);

    y += 480;
    if (line(50, y, HeadingFont, "戦績")) {
        // step_ is 1 only until the heading first shows, so the fade starts once and not afresh on
        // each draw. The higher speed then lasts to the end.
        if (step_ == 1) {
            startFade();
        }
        step_ = 3;
    }
    // Comes after the heading, which may start the fade, and before the parties, which may end it
    // with the music change.
    stepFade();

    y += 380;
    drawParties(y);

    y += 480;
    // The closing line is held at 300 while the scroll runs on. It stays in view from then on,
    // which keeps the count below going.
    if (y < ClosingLineStop) {
        y = ClosingLineStop;
    }
    closingY_ = y;
    // The count starts when the line comes into view, not when it stops. A fade already begun is
    // left to run, since starting it on each draw would hold the volume up.
    if (line(150, y, NameFont, "おしまい")) {
        ++endCounter_;
        if (fading_ == 0) {
            startFade();
        }
    }
    // Reached on the 901st draw with the closing line in view.
    if (endCounter_ > EndFrames) {
        endFlag_ = 1;
    }
}
