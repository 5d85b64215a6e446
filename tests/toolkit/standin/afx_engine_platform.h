// Platform section of AFX_engine for toolkit tests: a stand-in back end that
// records the hooks the portable members call and lets a test set what they
// return. Included inside the class body.
public:
  AFX_engine();
  ~AFX_engine();
  float afx_get_scale_factor(int window);

  // Test controls.
  void standin_set_scale_factor(int window, float scale);
  int standin_scale_queries = 0;  // calls of afx_get_scale_factor

private:
  float standin_scale[255];
