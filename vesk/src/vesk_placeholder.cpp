// Placeholder translation unit so the vesk target has a source until its first module lands.
