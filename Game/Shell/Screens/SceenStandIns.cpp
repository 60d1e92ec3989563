// The stand-in screens' opening, closing and event handling.
#include "SceenStandIns.h"

// Each open and each close is counted and given its own fade; the closing test keeps a second
// press from counting another close.
void SceenStandIn::onOpen()
{
    ++opens;
    startOpen(30);
}

void SceenStandIn::onClose()
{
    ++closes;
    startClose(30);
    state().closed = 1;
}

bool SceenStandIn::update(int event)
{
    SceenState& s = state();
    if ((event == SceenEventDecide || event == SceenEventCancel) && s.closing == 0) {
        s.answer = -1;
        onClose();
    }
    return true;
}
