// Menu items as a screen reader reads them: the caption alone as the name,
// and the shortcut shown after the tab ("Exportieren...\tStrg+S") as the
// accelerator. Qt's own items read the whole text, tab and shortcut
// included, as the name.
#pragma once

// Installs the menu items' accessibility once per program; items a reader
// asked for before keep what Qt gave them.
void InstallMenuItemAccessibility();
