// Constant-velocity Kalman filter over the k corners of one marker: the state holds
// the k rows, the k columns, then one velocity for each of those 2k positions.
#pragma once

struct KalmanFilter {
  int meas_size;         // m = 2k
  int state_size;        // n = 4k
  float* state;          // x (n)
  float* state_pred;     // predicted x (n)
  float* transition;     // F (n x n)
  float* observation;    // H (m x n)
  float* meas_noise;     // R (m x m)
  float* process_noise;  // Q (n x n)
  float* gain;           // K (n x m); holds H P_pred H^T and then S during a correction
  float* cov_pred;       // P_pred (n x n)
  float* cov;            // P (n x n)
  float* work;           // scratch (n x n)
  float* innovation;     // y = z - H x_pred of the last correction (room for n x n)
  float* innov_cov_inv;  // S^-1 (m x m)
  float nis;             // y^T S^-1 y of the last correction
};

KalmanFilter* kalman_alloc(int state_size, int meas_size);
KalmanFilter* kalman_create(int corners, const double* rows, const double* cols, float noise);
void kalman_predict(KalmanFilter* f);
void kalman_correct(KalmanFilter* f, const float* z);
// One predict and correct with the measured corners; the filtered positions are written
// back into rows and cols. 1 when the measurement fits (nis < 50), else 0.
int kalman_step(int corners, double* rows, double* cols, float q, double dt, KalmanFilter* f);
void kalman_free(KalmanFilter* f);
