// The About box, opened from the main dialog's system menu.
#pragma once
#include "winapp.h"

class AboutDialog : public DialogImpl<AboutDialog> {
public:
    AboutDialog();

    static const Entry messageMap[];
};
