// The three switches of the frame processing, each 0 or 1; held by the application
// and passed by pointer to process_frame.
#pragma once

struct ProcessFlags {
  int process;     // binarise the grey frame
  int track;       // find and follow markers in the binary frame
  int use_kalman;  // smooth the tracked corners with a Kalman track
};
