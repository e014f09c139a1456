#pragma once

// The Windows errors investigation reads records of other areas; health does not include
// them, so the program puts their readers into its table here, once at start-up.
namespace vardel {

void instal_lar_lectors_investigacio_vardel();

}  // namespace vardel
