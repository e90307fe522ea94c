// TODO: the pick on page builds its selector here.
