// The information bar's help text for the view, the cursor and the region
// under the mouse. Texts from the data files are never formats: only "%s" is
// replaced, as plain text.
#include "SceenMain.h"

#include "EventTable.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"

namespace {

// Place in menuBar, and also in the home help table of updateInfoBarText, where entry 7 holds the
// same text.
constexpr int InfoButton = 7;

// Every "%s" of the text replaced by the name; any other percent stays.
std::string Substituted(std::string text, std::string const& name)
{
    replaceAll(text, "%s", name);
    return text;
}

std::string SettingLine(GameApplication* app, int kind, int id)
{
    // A kind and id without a record give an empty string, so the bar is cleared instead of a null
    // record being read.
    UnitSettingRecord const* record = app->settings.record(kind, id);
    return record != nullptr ? record->description[0] : std::string();
}

// Id 0 counts as no member. This is the bounds check for indexing player.members with an id taken
// from the cursor.
bool Member(int m) { return m > 0 && m < GuildMemberCount; }

}  // namespace

void SceenMain::setInfo(std::string const& text, bool permanent) { app_->infoBar.setText(text.c_str(), permanent); }

// Picks the text in narrowing steps: the view first, then the orders menu, then the cursor's item.
// Within a step the general hint is set first and a hovered region overwrites it, so the last
// setInfo call wins and the order of the calls is the priority. Reordering them changes what the
// player sees.
void SceenMain::updateInfoBarText()
{
    int const view = mode();
    int const menu = state().menu;
    int const item = state().item;
    // A true result means the bar is already taken care of, so no later step may overwrite it.
    if (view == ViewBase && showSweetsAndRecipeInfo()) {
        return;
    }
    if (view == ViewBattle) {
        // For an item other than 0 the bar keeps its former text, unless the info button is
        // hovered.
        if (item == 0) {
            if (battle_.phase == InterfaceVunBattle::PhaseTurnBegun) {
                setInfo("[click]項目の選択や実行 / 戦闘開始　[scroll]ログ");
            } else if (battle_.phase == InterfaceVunBattle::PhaseActing) {
                setInfo("[click]押し続けで高速戦闘 [ctrl/R-click]ターン終了まで加速");
            } else {
                setInfo("");
            }
        }
        if (menuBar[InfoButton].hovered != 0) {
            setInfo("情報の表示を切り替えます。");
        }
        return;
    }
    // Only items up to 1 end here. Deeper items in the dungeon view fall through to the shared
    // code below, as the base view does.
    if (view == ViewDungeon && item <= 1) {
        if (item == 0) {
            setInfo("[click]項目の選択や実行　[R-click]拠点に戻る　[scroll]ログ");
            return;
        }
        setInfo("パーティーの移動方針を決定してください。");
        // There is no break, so with several hovered entries the last one decides. The text is
        // looked up under kind 2 by the entry's id.
        for (auto const& entry : listEntries) {
            if (entry.hovered != 0) {
                setInfo(SettingLine(app_, 2, entry.id));
            }
        }
        return;
    }
    // Clears the bar up front, so an item or row below that sets no text does not leave the
    // previous one standing.
    setInfo("");
    if (menu == MenuOrders && item == 1) {
        setInfo("[click]項目の選択や実行　[R-click]情報切替　[scroll]ログ", true);
        // Indexed by menu bar button. A null entry means the button has no text here and the
        // general hint stays.
        static char const* const Texts[MenuBarButtons] = {
            nullptr,
            "体感時間を変更してもらいます。",
            "集めた素材アイテムを確認できます。",
            "戦闘をスキップしてもらいます。",
            "待機中の全パーティーに依頼をします。",
            "時間停止リミッターの変更ができます。",
            nullptr,
            "探索中の全パーティーに指示を出します。",
            nullptr,
        };
        for (int k = 0; k < MenuBarButtons; ++k) {
            if (menuBar[k].hovered != 0 && Texts[k] != nullptr) {
                setInfo(Texts[k]);
            }
        }
        return;
    }
    int const m = value(menu, 1);
    int const row = value(menu, 2);
    // An id out of range is replaced by 0 so that the read stays inside the table. The record then
    // belongs to no chosen member, which is why the code below tests Member(m) again before
    // showing a member's details.
    GuildMember const member(app_->player.members[Member(m) ? m : 0]);
    // The id of the last hovered list entry, -1 for none.
    auto lastHoveredId = [&] {
        int id = -1;
        for (auto const& entry : listEntries) {
            if (entry.hovered != 0) {
                id = entry.id;
            }
        }
        return id;
    };
    switch (item) {
    case 0: {
        setInfo("[click]項目の選択や実行　[scroll]ログ", true);
        // The tip comes before the hover loops, so the text of a hovered button is set after it.
        app_->infoBar.showRandomTip();
        static char const* const Texts[MenuBarButtons] = {
            "ゲームのセーブ・ロードやオプション設定を行います。",
            "これまでの実績を確認することができます。",
            "ミズハさんのメモを読むことができます。",
            "ミズハさんにいろんな手伝いをしてもらいます。",
            nullptr,
            "パーティーの方針を変更します。",
            "ミズハさんがみんなにスイーツを配ります。",
            "情報の表示を切り替えます。",
            "フリーメンバーの勧誘が行えます。",
        };
        for (int k = 0; k < MenuBarButtons; ++k) {
            if (menuBar[k].hovered == 0) {
                continue;
            }
            // Button 4 is null in the table because its text depends on the view. This branch has
            // to come first: a null pointer must not reach setInfo, which builds a std::string
            // from it.
            if (k == 4) {
                setInfo(view == ViewBase ? "ダンジョン攻略モードに移行します。" : "拠点モードに移行します。");
            } else {
                setInfo(Texts[k]);
            }
        }
        for (auto const& b : viewButtons) {
            if (b.hovered != 0) {
                setInfo("探索モードに切り替えます。");
            }
        }
        break;
    }
    case 1: {
        setInfo("[click]キャラクター選択 / 右ボックス[click]で方針変更できます。");
        int const party = thumbnail.party;
        // Without a party in range there is nothing to index, and the general hint stays.
        if (party < 0 || party >= GuildPartyCount) {
            break;
        }
        GuildParty const& p = app_->player.parties[party];
        int const move = partyInt(p, partyfields::Policy);
        int const fight = partyInt(p, partyfields::Aggressiveness);
        int const retry = partyInt(p, partyfields::Retry);
        int const status = partyInt(p, partyfields::State);
        static char const* const Moves[3] = {
            "しばらく探索してから、次の階を目指します。",
            "じっくり探索してから、次の階を目指します。",
            "階段が見つかったら、すぐ次の階を目指します。",
        };
        static char const* const Fights[3] = {
            "危なくなったらすぐに帰還します。",
            "かなりギリギリまで頑張ります。",
            "全滅するまで戦い続けます。戦闘力がちょっとアップ。",
        };
        for (int k = 0; k < PartyButtons; ++k) {
            if (partyButtons[k].hovered == 0) {
                continue;
            }
            switch (k) {
            case 0:
                // The setting comes from the party's data, so it is checked before it indexes the
                // three texts. A value outside 0 to 2 leaves the general hint.
                if (move >= 0 && move <= 2) {
                    setInfo(Moves[move]);
                }
                break;
            case 1:
                if (fight >= 0 && fight <= 2) {
                    setInfo(Fights[fight]);
                }
                break;
            case 2:
                // Any value other than 1 and 2 is described as waiting for orders.
                setInfo(retry == 1   ? "待機が続くと、勝手に再挑戦します。やる気に注意。"
                        : retry == 2 ? "勝手に再挑戦します。やる気が低いと何もしません。"
                                     : "指示が来るまで待機を続けます。");
                break;
            case 4:
                setInfo("クエストをパーティーに発注します。");
                break;
            case 5:
                setInfo("パーティーで協力してもらい、新しいアイテムを作ってもらいます。");
                break;
            case 6:
                if (status == 0) {
                    setInfo("ダンジョンに向かってもらいます。采配/探索/待機/開発中は実行不可。");
                } else if (status == 1) {
                    // State 1 blanks the bar on purpose, while a state outside 0 to 2 keeps the
                    // general hint.
                    setInfo("");
                } else if (status == 2) {
                    setInfo("ダンジョン探索中のパーティーを帰還させます。すぐには帰れられないかも。");
                }
                break;
            default:
                break;
            }
        }
        break;
    }
    case 2: {
        setInfo("[click]変更する項目の選択　[scroll]キャラチェンジ");
        // Rows 7 to 15 are null because their text is built from the member: four skills, four
        // equipment slots and the class.
        static char const* const Texts[PanelRows] = {
            "二つ名を変更できます。能力に差はありません。",
            "この値が0になると自力で動けなくなります。",
            "スキルの発動に必須です。消費に合わせて高めましょう。",
            "力こそパワー。敵に与えるダメージが増やし、ＨＰもアップ。",
            "ダメージ系スキルの効果をアップし、ＭＰにもボーナス。",
            "罠を解除します。アイテムを見つけやすくなります。",
            "すべての能力を底上げするカリスマ能力。英雄や魔王の資質。",
            nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr, nullptr,
            nullptr,
            "キャラの成長度の指標です。経験値がたまるとレベルアップします。",
            "この値の分、パラメータに割り振ることができます。",
            "キャラクターの所持属性です。習得スキルや装備に関係します。",
            "キャラクターのアルカナ属性です。仮面探しとクラス解放などに関係します。",
        };
        for (int r = 0; r < PanelRows; ++r) {
            if (panelRows[r].hovered == 0) {
                continue;
            }
            if (Texts[r] != nullptr) {
                setInfo(Texts[r]);
            } else if (!Member(m)) {
                // A damaged cursor names no member: nothing of one to tell.
            } else if (r <= 10) {
                setInfo(skillTooltipText(member.skill(r - 7), member.skillLevel(r - 7)));
            } else if (r <= 14) {
                setInfo(equipmentTooltipText(member.slot(r - 11)));
            } else {
                setInfo(app_->settings.memberClass(m).description[0]);
            }
        }
        break;
    }
    case 3: {
        // The labels put in for "%s", indexed by the chosen row. Row 15, the class, has no label.
        static char const* const Names[15] = {"",     "ＨＰ",  "ＭＰ",  "武力",  "知略", "蒐集",  "魅力", "ｽｷﾙ1",
                                              "ｽｷﾙ2", "ｽｷﾙ3", "ｽｷﾙ4", "武器", "身体", "補助A", "補助B"};
        std::string text;
        if (row >= 1 && row <= 6) {
            text = "【%s】ボーナスをパラメータに割り振ります。[scroll+(ctrl)]でも可。";
        } else if (row >= 7 && row <= 10) {
            text = "【%s】ボーナスを消費して強化できます。[scroll]でも実行できます。";
            // Both buttons are tested in turn, so the erase text wins if both are hovered.
            if (menuBar[2].hovered != 0) {
                text = "【%s】別のスキルに置き換えます。";
            }
            if (menuBar[1].hovered != 0) {
                text = "【%s】スキルを消去します。何度でも再習得できます。";
            }
        } else if (row >= 11 && row <= 14) {
            text = "【%s】[もう一度click/どこかclick]変更 [scroll-up]合成";
        } else if (row == 15) {
            text = "チェンジするクラスを選択してください。";
            int const c = lastHoveredId();
            // Preset so that the switch has a defined value. The reason alone picks the text, and
            // the result of canTakeClass is not used. A reason without a case keeps the prompt to
            // choose a class.
            int reason = ClassRefused;
            if (c >= 0 && c < playerfields::ClassCount && Member(m)) {
                InterfaceBasePlayer(*app_).canTakeClass(m, c, reason);
                switch (reason) {
                case ClassAllowed: text = SettingLine(app_, 1, c); break;
                case ClassLimitReached: text = "(クラスの制限数に達しています)"; break;
                case ClassNotUnlocked: text = "(クラスが開放されていません)"; break;
                case ClassStatsMissing: text = "(パラメータか属性が不足しています)"; break;
                default: break;
                }
            }
        }
        // Class descriptions pass through here as well. For row 15 the name is empty, so a "%s" in
        // such a text is simply removed.
        setInfo(Substituted(text, row >= 0 && row < 15 ? Names[row] : ""));
        break;
    }
    case 4: {
        std::string text;
        if (row >= 7 && row <= 10) {
            int const k = lastHoveredId();
            if (k < 0) {
                text = "習得するスキルを選択してください。[scroll]でページスクロールします。";
            } else {
                // The answer when the reason is not one of the cases below, including when no
                // valid member is chosen and canLearnSkill is not called.
                text = "(現在のクラスでは習得できません)";
                int reason = SkillRefused;
                // The skill now in the place. Its kind is handed to canLearnSkill with the
                // candidate, or -1 if the place holds no defined skill.
                UnitSkillRecord const* now = app_->skills.definedSkill(member.skill(row - 7));
                if (Member(m)) {
                    InterfaceBasePlayer(*app_).canLearnSkill(m, k, reason, now != nullptr ? now->kind : -1);
                }
                UnitSkillRecord const* candidate = app_->skills.definedSkill(k);
                switch (reason) {
                case 1: text = skillTooltipText(k, 0); break;
                case 2: text = "(クラスの制限数に達しています)"; break;
                case 3: text = "(まだ習得できません)"; break;
                case 4: text = candidate != nullptr ? candidate->description[0] : std::string(); break;
                default: break;
                }
            }
        } else if (row >= 11 && row <= 14) {
            int first = -1;
            // Stops at the first hovered entry, unlike lastHoveredId.
            for (int i = 0; i < ListEntries && first < 0; ++i) {
                first = listEntries[i].hovered != 0 ? i : -1;
            }
            // The entries show a window of the candidates. With listScroll 9 and entry 2 hovered,
            // candidate 11 is meant. With nothing hovered, first is -1 and at could still be a
            // valid index (9 - 1 = 8), so first is tested separately.
            int const at = listScroll + first;
            int const id = first >= 0 && at >= 0 && at < GameApplication::CandidateCount ? app_->candidates[at].id : -1;
            text = id == -1 ? "セットする装備を選択してください。[scroll]でページスクロールします。"
                            : equipmentTooltipText(id);
        }
        setInfo(Substituted(text, ""));
        break;
    }
    default:
        break;
    }
}
