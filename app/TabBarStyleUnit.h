#pragma once

class QTabBar;

// Tab captions with less room beside their texts than the style gives, so that the editors' ten
// captions fit the width a 1024-pixel screen leaves them, in either language.
void MakeTabCaptionsCompact(QTabBar* bar);
