// What the host's window services share inside the runtime.
#pragma once

// Registers the host's viewer frames of QORHELP.MODEL: TBVIEWER prints the data set DSNAME;
// TSVIEWER prints variable VARNAME of DSNAME against IDNAME (_OBS_: the observation number)
// under TITLE (else "Series VARNAME of DSNAME (interval INTERVAL)"). Both print on the print
// file; a data set or variable that cannot be read is said on the log and the frame fails.
// Done once, when the first window is made.
void register_viewer_frames();
