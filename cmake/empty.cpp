// Placeholder source for a folder that holds no code yet.
