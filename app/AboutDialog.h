// The About box, opened from the main dialog's system menu. A band of glass
// surrounds a plain patch behind the icon: the dialog extends the frame itself
// on every paint, with margins taken from the hidden placeholder
// IDC_GLASS_FRAME, and blackens the four margin strips so the compositor
// shows glass there.
#pragma once
#include <windows.h>
#include <uxtheme.h>

#include "winapp.h"

class AboutDialog : public DialogImpl<AboutDialog> {
public:
    AboutDialog();

    static const Entry messageMap[];

protected:
    BOOL OnInitDialog() override;

private:
    LRESULT OnPaint(WPARAM wp, LPARAM lp);
};

// The distances from the client edges to the placeholder's edges (client
// coordinates), as the frame extension takes them.
MARGINS AboutGlassMargins(const RECT& client, const RECT& frame);

// The four margin strips, left, top, right, bottom, that show the glass.
void AboutGlassStrips(const RECT& client, const MARGINS& margins, RECT strips[4]);
