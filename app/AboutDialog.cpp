#include "AboutDialog.h"

#include "resource.h"

const AboutDialog::Entry AboutDialog::messageMap[] = {
    {0, 0, 0, nullptr},
};

AboutDialog::AboutDialog() : DialogImpl(IDD_ABOUT) {}
