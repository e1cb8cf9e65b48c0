// What the batches and recorders share when they hand a filled revision to the commit.
#pragma once

#include "document/history.h"

namespace vyr_editor {

// Sets the insights stale flag of the descriptor's record.
void MarkInsightsStale(History* history, const vyr_effect_descriptor_s* descriptor);
// Commits the change to the effect (consuming it); the new revision, or null when the effect's state
// did not change or it has no record.
vyr_effect_change_t* CommitNewRevision(const EditContext& context, vyr_effect_descriptor_s* effect, vyr_effect_change_t* change);
// Marks the effect's sprite exports out of date, so that the exporters record it again.
void MarkSpriteSettingsStale(vyr_effect_descriptor_s* effect);
// The edited effect when it is live, else null.
vyr_effect_descriptor_s* EditedEffect(Selection* selection);

} // namespace vyr_editor
