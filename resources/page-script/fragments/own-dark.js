// TODO: the own dark theme detection goes here.
