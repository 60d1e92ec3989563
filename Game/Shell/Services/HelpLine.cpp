// The notice band's and the information bar's texts and counters.
#include "HelpLine.h"

#include "GameRandom.h"
#include "Ovkit.h"

namespace {

// Holds the text state of two message lines, which other code draws. HelpLine keeps its text until
// the next setText or clear and runs a pulse for the drawing. InfoBar shares its line between
// messages and tips: setText starts a message's time, and showRandomTip, called once a frame,
// first lets that time run out and then puts a tip in the text.
char const PlaceHolder[] = "（ここに説明が表示されます）";

constexpr int TipTurn = 1200;  // frames a tip stays before the next is drawn

}  // namespace

// Indexed by tipIndex, so the entries must match TipCount: with fewer, the rest would be null
// pointers, which setText turns into an empty line.
char const* const InfoBar::Tips[InfoBar::TipCount] = {
    "[tips] 戦闘中は、適当な場所をクリックしても「開始」扱いにできるぞ。",
    "[tips] 探索中は、右クリックしても拠点に戻れるぞ。",
    "[tips] ステータス変更中に、別のステータスをクリックでショートカットだ。",
    "[tips] ステータスはスクロールボタンでも変更できるぞ。",
    "[tips] 上級職になるには、「魅力」が必要だぞ。",
    "[tips] 「魅力」に振ったときの値は、個別に振るよりちょっと増えるんだ。",
    "[tips] やる気をなくした奴らには、ミズハさんのスイーツをあげよう。",
    "[tips] やる気をなくなると、探索中の行動が遅くなるぞ。",
    "[tips] オートで自動探索させるときは、やる気に注意だ。動かなくなるぞ。",
    "[tips] 経験値は、少人数にして手動戦闘にするとかなり増えるぞ。",
    "[tips] オートで戦闘すると、経験値が減るぞ。人数が増えると仕方ないけど。",
    "[tips] 手動で探索させてるときは、やる気が減らないぞ。",
    "[tips] 逃げたり戦闘に負けるときは、やる気は変化しないぞ。",
    "[tips] キャラ性能の総合値は誤差程度だ。使いにくいパラ配分はいるけど。",
    "[tips] このゲームで極端に強いキャラはあんまりいないぞ。",
    "[tips] このゲームはレベルを上げたら、たいていのキャラは強いぞ。",
    "[tips] 攻撃スキルはいろいろあるけど、このゲームに属性とかはないぞ。",
    "[tips] 攻撃や補助スキルのレベルを上げすぎると、燃費が悪くなるぞ。",
    "[tips] デバッフ系のスキルは、あえて低レベルで使うのもアリだ。",
    "[tips] ＭＰが高いキャラは、自動回復値が増えてスキルを使いやすいぞ。",
    "[tips] スキルのレベルが高くなるほど、補助スキルは長持ちしやすいぞ。",
    "[tips] どんなに防御力があっても、絶対に1は食らうぞ。",
    "[tips] 回避すればダメージは受けないけど、受ける回数が多いから辛いな。",
    "[tips] 前衛に比べて後衛はダメージを受けにくいが、受けるものは受ける。",
    "[tips] 後衛にもしっかり防具を揃えてやろう。",
    "[tips] 持てる装備は限られているから、どんどん合成していくといいぞ。",
    "[tips] このゲームでは、先に進むと見れなくなるイベントってのはないぞ。",
    "[tips] 開発するとき、低確率でレアアイテムができるぞ。",
    "[tips] 開発するとき、低確率で上位ランクのアイテムになるぞ。",
    "[tips] オートセーブにしておけば、放置するのも安心だぞ。",
    "[tips] このゲームはメモリをたくさん消費するから、長時間放置は危険だぞ。",
    "[tips] このサークルはミズハさん猫派です。",
    "[tips] 猫は星図の上で丸くなるのが好きだ。片付けは諦めよう。",
    "[tips] キーボードの上を歩く猫は、どんな呪文より強力だぞ。",
    "[tips] 猫の手も借りたいときは、まず猫を探す依頼を出そう。",
    "[tips] 猫が迷宮から帰らないときは、たいてい日なたで寝ているぞ。",
    "[tips] 開発で付加される効果は、キャラの属性に依存しているぞ。",
    "[tips] 開発させるキャラによって、いろんなアイテムが作られるぞ。",
    "[tips] キャラの二つ名は能力に影響しないが、「俺の嫁」だけは別だ。",
    "[tips] 「俺の嫁」は変更できないぞ。重婚も許されてないぞ。",
    "[戯言] クッキー焼かないと……",
};

void HelpLine::init(DrawContext* drawContext)
{
    context = drawContext;
    text = PlaceHolder;
}

void HelpLine::setText(char const* newText)
{
    // A std::string must not be assigned a null pointer, so null is taken as an empty text, which
    // also clears shown below.
    text = newText != nullptr ? newText : "";
    shown = text.empty() ? 0 : 1;
}

void HelpLine::tick()
{
    --pulse;
    // 1 is followed by 120, never 0; a pulse that starts at 0 also goes to 120 on the first tick.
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
    // An empty text leaves the timer as it was, so clearing the line does not hold back the tips.
    if (!permanent && !text.empty()) {
        displayTimer = 600;
    }
}

void InfoBar::showRandomTip()
{
    if (displayTimer >= 1) {
        --displayTimer;
        // With 0 here, the first call after the message takes the countdown to -1 and draws a new
        // tip at once, instead of finishing the old tip's turn.
        tipCountdown = 0;
        return;
    }
    --tipCountdown;
    if (tipCountdown < 1) {
        tipCountdown = TipTurn;
        // 42 outcomes for 41 tips: the last one takes two.
        tipIndex = gameRandom(TipCount);
        if (tipIndex == TipCount) {
            tipIndex = TipCount - 1;
        }
    }
    // Runs on every call without a message, so the tip returns after other text. setText also
    // starts the 600 frames of a message, which have to be cancelled straight after, or the next
    // call would count the tip as one.
    setText(Tips[tipIndex]);
    // A tip stays until a message comes or the next tip is drawn.
    displayTimer = 0;
}
